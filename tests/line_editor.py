"""Holds the terminal on standard input as a shell's line editor does while
a command is typed (out of line mode, no echo, Enter's carriage return kept
as it is rather than made a line feed), until typing has come and stopped
for a moment; then gives the terminal its modes back and ends, leaving that
typing unread for the next command, as a shell does with what was typed
after the command's line end."""

import fcntl
import select
import struct
import termios
import time

saved = termios.tcgetattr(0)
editing = termios.tcgetattr(0)
editing[0] &= ~termios.ICRNL
editing[3] &= ~(termios.ICANON | termios.ECHO)
termios.tcsetattr(0, termios.TCSANOW, editing)
try:
    select.select([0], [], [])
    waiting = -1
    while True:
        now = struct.unpack("i", fcntl.ioctl(0, termios.FIONREAD, b"\0\0\0\0"))[0]
        if now == waiting:
            break
        waiting = now
        time.sleep(0.2)
finally:
    termios.tcsetattr(0, termios.TCSANOW, saved)
