# Makes a PDF whose images stand every way the tests read them, with pypdf
# writing the file's structure:
#   make_test_pdf.py OUTPUT FLATED.jpg PLAIN.jpg PICTURE.jp2
# Page 1 shows FLATED behind a Flate filter and raw pixels; page 2 the same
# image through a form that names a form naming it back, and PICTURE as JPX
# data; page 3 PLAIN as DCT data.
#   make_test_pdf.py --bomb OUTPUT
# One page shows DCT data behind three Flate filters, a few KiB that inflate
# to 64 MiB.
# Exits 77 with the reason on standard output when pypdf is missing.
import sys
import zlib

try:
    from pypdf import PdfWriter
    from pypdf.generic import ArrayObject, DictionaryObject, NameObject, NumberObject, StreamObject
except ImportError:
    print("pypdf is not installed (Debian: python3-pypdf)")
    sys.exit(77)

writer = PdfWriter()


def name(text):
    return NameObject("/" + text)


def stream(data, entries):
    made = StreamObject()
    made._data = data
    made.update({name(key): value for key, value in entries.items()})
    return writer._add_object(made)


def image(data, filters, width, height):
    return stream(data, {"Type": name("XObject"), "Subtype": name("Image"), "Width": NumberObject(width),
                         "Height": NumberObject(height), "ColorSpace": name("DeviceRGB"),
                         "BitsPerComponent": NumberObject(8),
                         "Filter": ArrayObject([name(f) for f in filters])})


def page(xobjects):
    made = writer.add_blank_page(100, 100)
    drawn = b"".join(b"q 50 0 0 50 0 0 cm /" + key.encode() + b" Do Q\n" for key in xobjects)
    made[name("Contents")] = stream(drawn, {})
    made[name("Resources")] = DictionaryObject(
        {name("XObject"): DictionaryObject({name(key): value for key, value in xobjects.items()})})


def form(resources):
    made = stream(b"", {"Type": name("XObject"), "Subtype": name("Form"),
                        "BBox": ArrayObject([NumberObject(0), NumberObject(0), NumberObject(1), NumberObject(1)])})
    made.get_object()[name("Resources")] = DictionaryObject({name("XObject"): DictionaryObject(resources)})
    return made


def write(output):
    with open(output, "wb") as file:
        writer.write(file)


if sys.argv[1] == "--bomb":
    data = b"\xff\xd8" + bytes(64 << 20)
    for _ in range(3):
        data = zlib.compress(data, 9)
    page({"Im0": image(data, ["FlateDecode", "FlateDecode", "FlateDecode", "DCTDecode"], 8, 8)})
    write(sys.argv[2])
    sys.exit(0)

output, flated, plain, jp2 = sys.argv[1:5]
wrapped = image(zlib.compress(open(flated, "rb").read()), ["FlateDecode", "DCTDecode"], 8, 8)
pixels = image(zlib.compress(bytes(2 * 2 * 3)), ["FlateDecode"], 2, 2)
outer = form({name("Im0"): wrapped})
inner = form({name("Fm0"): outer})
outer.get_object()[name("Resources")][name("XObject")][name("Fm1")] = inner
page({"Im0": wrapped, "Im1": pixels})
page({"Fm0": outer, "Im2": image(open(jp2, "rb").read(), ["JPXDecode"], 8, 8)})
page({"Im3": image(open(plain, "rb").read(), ["DCTDecode"], 8, 8)})
write(output)
