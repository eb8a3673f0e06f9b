# Makes one sample photo with the producers people's photos come from, and
# how Pillow shows it: ImageOps.exif_transpose, embedded profiles converted
# to sRGB, alpha over the background.
#   make_photo_sample.py CASE FOLDER BACKGROUND [PROFILE [FRAME_W FRAME_H whole|fill]]
# Writes FOLDER/photo (the sample), FOLDER/expected.ppm (the reference) and,
# where the reference differs from the stored pixels by a turn, a mirror or
# a colour conversion, FOLDER/stored.ppm (the stored pixels, untouched).
# Exits 77 with the reason on standard output when a producer is missing.
import io
import math
import os
import shutil
import subprocess
import sys

try:
    from PIL import Image, ImageCms, ImageOps
except ImportError:
    print("Pillow is not installed (Debian: python3-pil)")
    sys.exit(77)

case, folder, background = sys.argv[1], sys.argv[2], sys.argv[3]
profile_path = sys.argv[4] if len(sys.argv) > 4 and sys.argv[4] else None
frame = (int(sys.argv[5]), int(sys.argv[6]), sys.argv[7]) if len(sys.argv) > 7 else None
background = tuple(int(background[i:i + 2], 16) for i in (0, 2, 4))
photo = os.path.join(folder, "photo")
WIDTH, HEIGHT = 96, 64


def skip(reason):
    print(reason)
    sys.exit(77)


def run(*command, into=None):
    """Runs a producer, its standard output into the file `into`, if named."""
    if shutil.which(command[0]) is None:
        skip(command[0] + " is not installed")
    with open(into, "wb") if into else open(os.devnull, "wb") as out:
        subprocess.run(command, check=True, stdout=out, stderr=subprocess.DEVNULL)


def scene(width=WIDTH, height=HEIGHT, alpha=False):
    """Gradients across and down and a block in the top-left third: any
    turn or mirror moves most pixels far from where they were."""
    image = Image.new("RGBA" if alpha else "RGB", (width, height))
    pixels = image.load()
    for y in range(height):
        for x in range(width):
            colour = (40 + 180 * x // width, 30 + 190 * y // height,
                      210 if x < width // 3 and y < height // 2 else 50)
            pixels[x, y] = colour + ((255 * (x + y) // (width + height - 2),) if alpha else ())
    return image


def file_in(name):
    return os.path.join(folder, name)


def save_ppm(image, name):
    image.convert("RGB").save(file_in(name), "PPM")


def write_16bit_ppm(image, path):
    """Each 8-bit sample v becomes 257 v + 100: rounding back gives v."""
    data = bytearray(b"P6\n%d %d\n65535\n" % image.size)
    for r, g, b in image.convert("RGB").getdata():
        for v in (r, g, b):
            data += (min(257 * v + 100, 65535)).to_bytes(2, "big")
    with open(path, "wb") as out:
        out.write(data)


def over_background(image):
    if image.mode in ("RGBA", "LA", "PA") or "transparency" in image.info:
        image = image.convert("RGBA")
        flat = Image.new("RGB", image.size, background)
        flat.paste(image, mask=image.getchannel("A"))
        return flat
    return image.convert("RGB")


def to_srgb(image):
    icc = image.info.get("icc_profile")
    if not icc:
        return image
    source = ImageCms.ImageCmsProfile(io.BytesIO(icc))
    return ImageCms.profileToProfile(image.convert("RGB"), source, ImageCms.createProfile("sRGB"),
                                     renderingIntent=0, outputMode="RGB")


def reference(source=None, stored=None):
    """What Pillow shows; `source` when Pillow cannot read the format, and
    `stored` for the pixels as stored when Pillow turns them on loading."""
    shown = source if source is not None else Image.open(photo)
    if frame:
        # The size the photo is shown at in the frame, rounded; Pillow's
        # draft picks the DCT scale that still gives it, on the stored image.
        turned = Image.open(photo).getexif().get(0x0112, 1) >= 5
        width, height = (shown.height, shown.width) if turned else shown.size
        scale = (max if frame[2] == "fill" else min)(frame[0] / width, frame[1] / height)
        shown_size = (max(1, math.floor(width * scale + 0.5)), max(1, math.floor(height * scale + 0.5)))
        shown.draft("RGB", (shown_size[1], shown_size[0]) if turned else shown_size)
    as_stored = over_background(stored if stored is not None else shown.copy())
    upright = shown if source is not None or stored is not None else ImageOps.exif_transpose(shown)
    expected = over_background(to_srgb(upright))
    save_ppm(expected, "expected.ppm")
    if as_stored.tobytes() != expected.tobytes():
        save_ppm(as_stored, "stored.ppm")


def with_orientation(orientation):
    if orientation != 1:
        run("exiftool", "-q", "-overwrite_original", "-n", "-Orientation=%d" % orientation, photo)


def icc_bytes():
    if profile_path is None:
        skip("no wide-gamut profile: the tests were built without lcms2")
    with open(profile_path, "rb") as data:
        return data.read()


kind, _, variant = case.partition("-")
source_png = file_in("source.png")
source_ppm = file_in("source.ppm")

if kind == "jpeg":
    if variant.startswith("orientation") or variant.startswith("scaled"):
        # An 800 x 600 photo for the scaled decodes, turned a quarter.
        big = variant.startswith("scaled")
        scene(800, 600).save(source_ppm) if big else scene().save(source_ppm)
        run("cjpeg", "-quality", "95", "-sample", "1x1", "-outfile", photo, source_ppm)
        with_orientation(6 if big else int(variant[len("orientation"):]))
    elif variant == "progressive":
        scene().save(source_ppm)
        run("cjpeg", "-quality", "95", "-progressive", "-outfile", photo, source_ppm)
    elif variant == "grey":
        scene().save(source_ppm)
        run("cjpeg", "-quality", "95", "-grayscale", "-outfile", photo, source_ppm)
    elif variant == "cmyk":
        scene().convert("CMYK").save(photo, "JPEG", quality=95, subsampling=0)
    elif variant == "icc":
        scene().save(photo, "JPEG", quality=95, subsampling=0, icc_profile=icc_bytes())
    elif variant == "subsampled":
        scene().save(photo, "JPEG", quality=90, subsampling=2)
    reference()
elif kind == "png":
    image = scene()
    if variant.startswith("orientation"):
        image.save(photo, "PNG")
        with_orientation(int(variant[len("orientation"):]))
    elif variant == "rgba":
        scene(alpha=True).save(photo, "PNG")
    elif variant == "grey":
        image.convert("L").save(photo, "PNG")
    elif variant == "grey-alpha":
        scene(alpha=True).convert("LA").save(photo, "PNG")
    elif variant == "grey16":
        grey = image.convert("L")
        wide = Image.new("I;16", grey.size)
        wide.putdata([257 * v for v in grey.getdata()])
        wide.save(photo, "PNG")
        # Pillow clips 16-bit grey to white as it converts it to RGB.
        reference(source=grey)
        sys.exit(0)
    elif variant == "rgb16":
        write_16bit_ppm(image, source_ppm)
        run("pnmtopng", source_ppm, into=photo)
        reference(source=image)
        sys.exit(0)
    elif variant == "bilevel":
        image.convert("1").save(photo, "PNG")
    elif variant == "palette-transparent":
        quantized = image.quantize(colors=16)
        quantized.save(photo, "PNG", transparency=3)
    elif variant.startswith("palette"):
        bits = int(variant[len("palette"):])
        image.quantize(colors=1 << bits).save(photo, "PNG", bits=bits)
    elif variant == "interlaced":
        image.save(source_ppm)
        run("pnmtopng", "-interlace", source_ppm, into=photo)
    elif variant == "colour-key":
        # tRNS names one colour transparent: the top-left pixel's, and its
        # neighbours' in the block.
        image.save(source_ppm)
        run("pnmtopng", "-transparent", "rgb:%02x/%02x/%02x" % image.getpixel((0, 0)), source_ppm, into=photo)
    elif variant == "icc":
        image.save(photo, "PNG", icc_profile=icc_bytes())
    reference()
elif kind == "webp":
    if variant == "alpha":
        scene(alpha=True).save(source_png)
    else:
        scene().save(source_png)
    run("cwebp", "-quiet", *(["-lossless"] if variant != "lossy" else ["-q", "95"]), source_png, "-o", photo)
    if variant.startswith("orientation"):
        with_orientation(int(variant[len("orientation"):]))
    reference()
elif kind in ("heic", "avif"):
    # Pillow reads neither: the reference is the image given to heif-enc.
    source = scene(alpha=variant == "alpha")
    if variant == "exif6":
        # Exif says turn it, but HEIF's own transforms rule and there are none.
        source.save(file_in("source.jpg"), quality=98, subsampling=0)
        run("exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", file_in("source.jpg"))
        source = Image.open(file_in("source.jpg"))
        run("heif-enc", "-q", "95", "-o", photo + ".heic", file_in("source.jpg"))
    else:
        source.save(source_png)
        run("heif-enc", "-q", "95", *(["-A"] if kind == "avif" else []), "-o",
            photo + (".avif" if kind == "avif" else ".heic"), source_png)
    os.replace(photo + (".avif" if kind == "avif" else ".heic"), photo)
    if variant == "irot":
        # heif-enc writes no transforms: its 16-byte pixi property becomes
        # an irot of a quarter turn anticlockwise (angle 1), which libheif
        # reads from the first byte and skips the rest.
        with open(photo, "rb") as data:
            boxes = bytearray(data.read())
        at = boxes.find(b"pixi")
        if at < 4 or int.from_bytes(boxes[at - 4:at], "big") != 16:
            sys.exit("heif-enc wrote no 16-byte pixi property to turn into irot")
        boxes[at:at + 5] = b"irot\x01"
        with open(photo, "wb") as out:
            out.write(boxes)
        reference(source=source.transpose(Image.Transpose.ROTATE_90), stored=source)
        sys.exit(0)
    reference(source=source)
elif kind == "tiff":
    image = scene()
    if variant == "alpha":
        scene(alpha=True).save(photo, "TIFF", compression="tiff_adobe_deflate")
    elif variant == "cmyk":
        image.convert("CMYK").save(photo, "TIFF")
    elif variant == "icc":
        image.save(photo, "TIFF", icc_profile=icc_bytes())
    elif variant == "lzw":
        image.save(source_ppm)
        image.save(file_in("plain.tif"), "TIFF")
        run("tiffcp", "-c", "lzw", file_in("plain.tif"), photo)
    else:
        image.save(photo, "TIFF")
        if variant.startswith("orientation"):
            with_orientation(int(variant[len("orientation"):]))
            # Pillow turns a TIFF upright as it loads it.
            loaded = Image.open(photo)
            loaded.load()
            reference(source=loaded, stored=image)
            sys.exit(0)
    reference()
else:
    sys.exit("no such case: " + case)
