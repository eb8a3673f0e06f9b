# Makes one photo of each format with the producers people's photos come
# from, and how Pillow shows each fitted into a frame, for bmp2avi's tests.
#   make_slideshow_photos.py FOLDER WIDTH HEIGHT fit|fill RRGGBB
#   make_slideshow_photos.py --patterned FOLDER    p0.png ... p3.png
#   make_slideshow_photos.py --solid FOLDER RRGGBB...  s0.png ... (8 x 8)
#   make_slideshow_photos.py --large FOLDER COUNT   COUNT copies of a
#                                                   1200 x 900 photo
#   make_slideshow_photos.py --vast FOLDER          vast.tif, one pixel that
#                                                   declares 30000 x 30000
# Writes FOLDER/NAME (the photo) and FOLDER/NAME.frame (Pillow's frame in
# the AVI frame layout: blue, green, red, the bottom row first, rows padded
# to 4 bytes), and prints "NAME FORMAT" for each photo made, or "skipped
# NAME: why" where a producer is missing.
import os
import shutil
import subprocess
import sys

from PIL import Image, ImageOps



def patterned(width, height, seed, alpha):
    """A photo of its own size and pattern, the same bytes every run."""
    image = Image.new("RGBA", (width, height))
    pixels = image.load()
    for y in range(height):
        for x in range(width):
            pixels[x, y] = ((x * 7 + seed * 40) % 256, (y * 11 + seed * 90) % 256, (x * y + seed * 13) % 256,
                            (60 + 3 * x) % 256 if alpha else 255)
    return image if alpha else image.convert("RGB")


if sys.argv[1] == "--patterned":
    for k, (w, h, alpha) in enumerate([(61, 23, False), (13, 37, True), (40, 30, False), (9, 50, False)]):
        patterned(w, h, k + 1, alpha).save(os.path.join(sys.argv[2], "p%d.png" % k))
    sys.exit(0)
if sys.argv[1] == "--solid":
    for k, colour in enumerate(sys.argv[3:]):
        Image.new("RGB", (8, 8), tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))).save(
            os.path.join(sys.argv[2], "s%d.png" % k))
    sys.exit(0)
if sys.argv[1] == "--large":
    first = os.path.join(sys.argv[2], "large0.png")
    patterned(1200, 900, 1, False).save(first, compress_level=1)
    for k in range(1, int(sys.argv[3])):
        shutil.copyfile(first, os.path.join(sys.argv[2], "large%d.png" % k))
    sys.exit(0)

if sys.argv[1] == "--vast":
    path = os.path.join(sys.argv[2], "vast.tif")
    Image.new("RGB", (1, 1)).save(path)
    with open(path, "r+b") as tiff:
        data = bytearray(tiff.read())
        directory = int.from_bytes(data[4:8], "little")
        for k in range(int.from_bytes(data[directory:directory + 2], "little")):
            entry = directory + 2 + 12 * k
            if int.from_bytes(data[entry:entry + 2], "little") in (256, 257):  # width, height
                size = 2 if int.from_bytes(data[entry + 2:entry + 4], "little") == 3 else 4
                data[entry + 8:entry + 8 + size] = (30000).to_bytes(size, "little")
        tiff.seek(0)
        tiff.write(data)
    sys.exit(0)

folder, frame_w, frame_h, mode, background = sys.argv[1:6]
frame_w, frame_h = int(frame_w), int(frame_h)
background = tuple(int(background[i:i + 2], 16) for i in (0, 2, 4))
WIDTH, HEIGHT = 120, 80


def scene(alpha=False):
    """Gradients across and down and a block in the top-left third: any
    turn or mirror moves most pixels far from where they were."""
    image = Image.new("RGBA", (WIDTH, HEIGHT))
    pixels = image.load()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            colour = (40 + 180 * x // WIDTH, 30 + 190 * y // HEIGHT, 200 - 150 * x // WIDTH)
            if x < WIDTH // 3 and y < HEIGHT // 3:
                colour = (240, 240, 40)
            pixels[x, y] = colour + ((90 + 165 * x // WIDTH) if alpha else 255,)
    return image if alpha else image.convert("RGB")


def fitted(upright):
    """The frame as bmp2avi lays the upright photo into it; the resampling
    filter is Pillow's, the sizes and places are the tool's."""
    upright = upright.convert("RGBA")
    flat = Image.new("RGBA", upright.size, background + (255,))
    upright = Image.alpha_composite(flat, upright).convert("RGB")
    w, h = upright.size
    if mode == "fill":
        scale = max(frame_w / w, frame_h / h)
        cw, ch = min(w, max(1, round(frame_w / scale))), min(h, max(1, round(frame_h / scale)))
        left, top = (w - cw) // 2, h - ch - (h - ch) // 2
        return upright.crop((left, top, left + cw, top + ch)).resize((frame_w, frame_h), Image.BICUBIC)
    scale = min(frame_w / w, frame_h / h)
    fw, fh = min(frame_w, max(1, round(w * scale))), min(frame_h, max(1, round(h * scale)))
    out = Image.new("RGB", (frame_w, frame_h), background)
    out.paste(upright.resize((fw, fh), Image.BICUBIC), ((frame_w - fw) // 2, frame_h - fh - (frame_h - fh) // 2))
    return out


def frame_bytes(image):
    row_pad = b"\0" * (-3 * image.width % 4)
    rows = []
    for y in reversed(range(image.height)):
        rows.append(image.crop((0, y, image.width, y + 1)).tobytes("raw", "BGR") + row_pad)
    return b"".join(rows)


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make(name, producers):
    path = os.path.join(folder, name)
    return path, [p for p in producers if shutil.which(p) is None]


made = []
source_ppm = os.path.join(folder, "source.ppm")
source_png = os.path.join(folder, "source.png")
scene().save(source_ppm)
scene(alpha=True).save(source_png)

# JPEG from cjpeg, turned a quarter by an Exif Orientation of 6.
path, missing = make("turned.jpg", ["cjpeg", "exiftool"])
if not missing:
    run("cjpeg", "-quality", "95", "-sample", "1x1", "-outfile", path, source_ppm)
    run("exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", path)
    made.append(("turned.jpg", "JPEG", ImageOps.exif_transpose(Image.open(path))))
else:
    print("skipped turned.jpg: %s not installed" % missing[0])
# PNG with alpha, laid over the background.
path = os.path.join(folder, "alpha.png")
scene(alpha=True).save(path)
made.append(("alpha.png", "PNG", Image.open(path)))
# PNG turned a quarter the other way by the Orientation of its eXIf chunk.
path = os.path.join(folder, "turned.png")
exif = Image.Exif()
exif[0x0112] = 8
scene().save(path, exif=exif)
made.append(("turned.png", "PNG", ImageOps.exif_transpose(Image.open(path))))
# WebP from cwebp, lossless.
path, missing = make("web.webp", ["cwebp"])
if not missing:
    run("cwebp", "-quiet", "-lossless", os.path.join(folder, "source.png"), "-o", path)
    made.append(("web.webp", "WebP", Image.open(path)))
else:
    print("skipped web.webp: cwebp not installed")
# HEIC from heif-enc; Pillow reads none, so the reference is its source.
path, missing = make("phone.heic", ["heif-enc"])
if not missing:
    run("heif-enc", "-q", "98", "-o", path, source_png)
    made.append(("phone.heic", "HEIC", Image.open(source_png)))
else:
    print("skipped phone.heic: heif-enc not installed")
# TIFF, deflated, from Pillow.
path = os.path.join(folder, "scan.tif")
scene().save(path, "TIFF", compression="tiff_adobe_deflate")
made.append(("scan.tif", "TIFF", Image.open(path)))
# GIF, in a palette of its own, from Pillow; read on Windows alone.
path = os.path.join(folder, "drawn.gif")
scene().convert("P", palette=Image.ADAPTIVE).save(path)
made.append(("drawn.gif", "GIF", Image.open(path)))

for name, format_name, upright in made:
    with open(os.path.join(folder, name + ".frame"), "wb") as out:
        out.write(frame_bytes(fitted(upright)))
    print(name, format_name)
