# Compares each frame of a slideshow with the frame Pillow gives its photo
# (make_slideshow_photos.py's NAME.frame), or with the same frame of
# another slideshow of the same photos (--against, another build's), and
# fails where the mean difference reaches TOLERANCE, or where the photos are
# such that a turn, a mirror or a colour swap would not reach it.
#   compare_slideshow_frames.py [--against OTHER_AVI] AVI WIDTH HEIGHT TOLERANCE PHOTO...
import sys

arguments = sys.argv[1:]
against = None
if arguments[0] == "--against":
    against, arguments = arguments[1], arguments[2:]
avi_path, width, height, tolerance = arguments[0], int(arguments[1]), int(arguments[2]), float(arguments[3])
photos = arguments[4:]
row = (3 * width + 3) // 4 * 4
size = row * height


def frames(avi):
    """The video frames in their order: the '00db' chunks of a frame's size."""
    found, at = [], avi.find(b"movi")
    while at >= 0:
        at = avi.find(b"00db", at)
        if at < 0:
            break
        length = int.from_bytes(avi[at + 4:at + 8], "little")
        if length == size:
            found.append(avi[at + 8:at + 8 + size])
            at += 8 + length
        else:
            at += 4
    return found


def mean_difference(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)


def mirrored(frame):
    rows = [frame[y * row:y * row + 3 * width] for y in range(height)]
    return b"".join(bytes(b"".join(r[x * 3:x * 3 + 3] for x in reversed(range(width)))) + b"\0" * (row - 3 * width)
                    for r in rows)


def upside_down(frame):
    return b"".join(frame[y * row:(y + 1) * row] for y in reversed(range(height)))


def swapped(frame):
    out = bytearray(frame)
    for y in range(height):
        for x in range(width):
            at = y * row + 3 * x
            out[at], out[at + 2] = frame[at + 2], frame[at]
    return bytes(out)


def frames_of(path):
    found = frames(open(path, "rb").read())
    if len(found) != len(photos):
        sys.exit("%s holds %d frames, not %d" % (path, len(found), len(photos)))
    return found


shown = frames_of(avi_path)
references = frames_of(against) if against else [open(photo + ".frame", "rb").read() for photo in photos]
failed = False
for photo, frame, expected in zip(photos, shown, references):
    difference = mean_difference(frame, expected)
    print("%s: %.2f" % (photo, difference))
    failed |= difference >= tolerance
    for wrong, name in ((mirrored, "mirror"), (upside_down, "turn"), (swapped, "colour swap")):
        if mean_difference(wrong(expected), expected) < tolerance:
            print("%s: a %s would pass" % (photo, name))
            failed = True
sys.exit(1 if failed else 0)
