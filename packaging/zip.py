"""Packs a folder into a .zip that holds the same bytes wherever, whenever and
by whomever it is made from the same files: members in sorted order, none
for folders, each with the time SOURCE_DATE_EPOCH gives (else now), the
permissions 644 or 755 and no owner.

    zip.py FOLDER ARCHIVE      (members are named FOLDER's name/...)
"""

import os
import sys
import time
import zipfile
from pathlib import Path

# The earliest time a zip can hold: 1980-01-01.
ZIP_EPOCH = 315532800


def main(folder, archive):
    folder = Path(folder)
    stamp = int(os.environ.get("SOURCE_DATE_EPOCH") or time.time())
    # A zip holds a date and time with no zone, which unpacking takes as
    # local: given in UTC, the builder's zone does not count.
    date_time = time.gmtime(max(stamp, ZIP_EPOCH))[:6]
    files = {f"{folder.name}/{path.relative_to(folder).as_posix()}": path for path in folder.rglob("*") if path.is_file()}
    with zipfile.ZipFile(archive, "w") as packed:
        for name in sorted(files):
            info = zipfile.ZipInfo(name, date_time)
            info.create_system = 3  # Unix, so that the permissions below count
            info.external_attr = (0o100755 if files[name].stat().st_mode & 0o111 else 0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            packed.writestr(info, files[name].read_bytes(), compresslevel=9)


if __name__ == "__main__":
    main(*sys.argv[1:])
