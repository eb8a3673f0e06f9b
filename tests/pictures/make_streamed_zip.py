"""make_streamed_zip.py OUT [--zip64] KIND:FILE...: a ZIP as Python's zipfile
writes it to a stream it cannot seek back in, so that every member's CRC-32
and sizes follow its data in a data descriptor. KIND is d (deflated) or s
(stored); --zip64 gives every member ZIP64 sizes."""
import os
import sys
import zipfile


class Unseekable:
    def __init__(self, file):
        self.file = file

    def write(self, data):
        return self.file.write(data)

    def flush(self):
        self.file.flush()


def main(arguments):
    out, *rest = arguments
    zip64 = "--zip64" in rest
    members = [member for member in rest if member != "--zip64"]
    with open(out, "wb") as file, zipfile.ZipFile(Unseekable(file), "w") as archive:
        for member in members:
            kind, path = member.split(":", 1)
            info = zipfile.ZipInfo(os.path.basename(path))
            info.compress_type = zipfile.ZIP_DEFLATED if kind == "d" else zipfile.ZIP_STORED
            with open(path, "rb") as source, archive.open(info, "w", force_zip64=zip64) as target:
                target.write(source.read())


if __name__ == "__main__":
    main(sys.argv[1:])
