"""Prints what input the terminal on standard input still holds, unread:
a key the program before it left behind would show up here."""

import os
import sys
import termios

saved = termios.tcgetattr(0)
quick = termios.tcgetattr(0)
quick[3] &= ~(termios.ICANON | termios.ECHO)
quick[6][termios.VMIN] = 0
quick[6][termios.VTIME] = 3  # tenths of a second
termios.tcsetattr(0, termios.TCSANOW, quick)
try:
    left = b""
    while chunk := os.read(0, 64):
        left += chunk
finally:
    termios.tcsetattr(0, termios.TCSANOW, saved)
sys.stdout.write(f"leftover={left!r}\n")
