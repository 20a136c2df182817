#!/usr/bin/python3
# Writes TIFFs of the kinds other programs write (tifffile, PIL, ImageMagick, tiffcp, exiftool,
# netpbm, GDAL) into the folder given, at awkward sizes, each with the exact 8-bit levels the image
# reader must make of it, as tifffile or PIL read its samples: unsigned samples of up to 8 bits as
# their levels over the full range, deeper, signed and floating-point ones scaled linearly from
# the image's own range over its colour channels; min-is-white turned round, extra samples dropped,
# palette indices through the colour map's high bytes. For each file "<name>.tif" it writes
# "<name>.levels" (blue, green, red of each pixel as little-endian doubles, row after row) and a
# line "<name> <width> <height>" in "manifest.txt".
#
# Usage: tiff_kinds.py FOLDER

import os
import subprocess
import sys

import numpy
import tifffile
from PIL import Image

folder = sys.argv[1]
manifest = []
W, H = 37, 23  # odd sizes, not a multiple of 8


def ramp(dtype, channels, low, high, width=W, height=H):
    """Samples spread over low..high, different in each channel and pixel."""
    count = width * height * channels
    values = numpy.linspace(low, high, count)
    values = values.reshape(height, width, channels)[..., ::-1] if channels > 1 else values.reshape(height, width)
    values = numpy.ascontiguousarray(values)
    return values.astype(dtype)


def with_alpha(grey, alpha_value, extra=1):
    planes = [grey] + [numpy.full_like(grey, alpha_value)] * extra
    return numpy.stack(planes, axis=-1)


def levels_of(path, palette_by_pil=False):
    """The exact levels the reader must make of the file's first image."""
    if palette_by_pil:
        rgb = numpy.asarray(Image.open(path).convert('RGB'), dtype=numpy.float64)
        return rgb[..., ::-1]
    with tifffile.TiffFile(path) as tiff:
        page = tiff.pages[0]
        samples = page.asarray()
        photometric = int(page.photometric)
        bits = page.bitspersample
        kind = page.dtype.kind
        axes = page.axes
        colormap = page.colormap
    if axes.startswith('S'):  # planes first
        samples = numpy.moveaxis(samples, 0, -1)
    if samples.ndim == 2:
        samples = samples[..., numpy.newaxis]
    if photometric == 3:
        index = samples[..., 0].astype(numpy.int64)
        rgb = numpy.stack([colormap[c][index] >> 8 for c in range(3)], axis=-1).astype(numpy.float64)
        return rgb[..., ::-1]
    colours = 3 if photometric == 2 else 1
    values = samples[..., :colours].astype(numpy.float64)
    if kind == 'u' and bits <= 8:
        values = values * 255.0 / (2 ** bits - 1)
        if photometric == 0:
            values = 255.0 - values
        scaled = values
    else:
        if photometric == 0:
            values = (2.0 ** bits - 1) - values if kind == 'u' else (-1.0 - values if kind == 'i' else -values)
        finite = values[numpy.isfinite(values)]
        low, high = (finite.min(), finite.max()) if finite.size else (0.0, 0.0)
        factor = 255.0 / (high - low) if high > low else 0.0
        with numpy.errstate(invalid='ignore'):
            scaled = (values - low) * factor
        scaled[values == numpy.inf] = 255.0
        scaled[values == -numpy.inf] = 0.0
        scaled[numpy.isnan(values)] = 0.0
    if colours == 1:
        scaled = numpy.repeat(scaled, 3, axis=-1)
    return scaled[..., ::-1]


def add(name, palette_by_pil=False, alike=None):
    """`alike` names a file of the same samples that tifffile reads (it has no floating-point
    predictor without imagecodecs)."""
    path = os.path.join(folder, (alike or name) + '.tif')
    levels = levels_of(path, palette_by_pil)
    numpy.ascontiguousarray(levels, dtype='<f8').tofile(os.path.join(folder, name + '.levels'))
    manifest.append('%s %d %d' % (name, levels.shape[1], levels.shape[0]))


def path_of(name):
    return os.path.join(folder, name + '.tif')


def run(*arguments):
    subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def tiff(name, data, **options):
    tifffile.imwrite(path_of(name), data, **options)
    add(name)


def picture(name, width=W, height=H):
    """An 8-bit RGB picture for the other programs to start from."""
    rgb = ramp(numpy.uint8, 3, 0, 255, width, height)
    Image.fromarray(rgb, 'RGB').save(os.path.join(folder, name))
    return os.path.join(folder, name)


# Big-endian TIFFs with an IPTC record, by each writer that writes big-endian.
source = picture('source.png')
tifffile.imwrite(path_of('plain'), ramp(numpy.uint8, 3, 0, 255), photometric='rgb')
run('tiffcp', '-B', path_of('plain'), path_of('be-tiffcp-iptc'))
run('exiftool', '-q', '-overwrite_original', '-IPTC:Keywords=cells', path_of('be-tiffcp-iptc'))
add('be-tiffcp-iptc')
run('convert', source, '-define', 'tiff:endian=msb', path_of('be-magick-iptc'))
run('exiftool', '-q', '-overwrite_original', '-IPTC:Keywords=cells', path_of('be-magick-iptc'))
add('be-magick-iptc')
run('gdal_translate', '-q', '-co', 'ENDIANNESS=BIG', path_of('plain'), path_of('be-gdal-iptc'))
run('exiftool', '-q', '-overwrite_original', '-IPTC:Keywords=cells', path_of('be-gdal-iptc'))
add('be-gdal-iptc')
tifffile.imwrite(path_of('be-tifffile-16-iptc'), ramp('>u2', 1, 3, 60000), byteorder='>')
run('exiftool', '-q', '-overwrite_original', '-IPTC:Keywords=cells', path_of('be-tifffile-16-iptc'))
add('be-tifffile-16-iptc')

# Unsigned 32-bit RGB and RGBA, contiguous and in planes.
tiff('u32-rgb', ramp(numpy.uint32, 3, 7, 4000000000), photometric='rgb')
tiff('u32-rgba', numpy.dstack([ramp(numpy.uint32, 3, 7, 4000000000), numpy.full((H, W), 99, numpy.uint32)]),
     photometric='rgb', extrasamples=['unassalpha'])
tiff('u32-rgb-planes', numpy.moveaxis(ramp(numpy.uint32, 3, 7, 4000000000), -1, 0), photometric='rgb',
     planarconfig='separate')

# Tiled float grey and alpha, two tiles a row.
tiff('f32-grey-alpha-tiles', with_alpha(ramp(numpy.float32, 1, -2.5, 7.0, 100, 70), 1.0), photometric='minisblack',
     extrasamples=['unassalpha'], tile=(64, 64))

# Grey and alpha of 16 bits, by ImageMagick and by tifffile with each kind of extra sample.
run('convert', source, '-colorspace', 'gray', '-alpha', 'on', '-depth', '16', path_of('u16-grey-alpha-magick'))
add('u16-grey-alpha-magick')
for extra in ('unspecified', 'assocalpha', 'unassalpha'):
    for tiles in (False, True):
        name = 'u16-grey-alpha-%s%s' % (extra, '-tiles' if tiles else '')
        data = with_alpha(ramp(numpy.uint16, 1, 10, 50000, 100 if tiles else W, 70 if tiles else H), 65535)
        tiff(name, data, photometric='minisblack', extrasamples=[extra], **({'tile': (64, 64)} if tiles else {}))
tiff('i16-grey-alpha', with_alpha(ramp(numpy.int16, 1, -30000, 20000), 7), photometric='minisblack',
     extrasamples=['unassalpha'])
tiff('f64-grey-alpha', with_alpha(ramp(numpy.float64, 1, -1e6, 3e6), 1.0), photometric='minisblack',
     extrasamples=['unassalpha'])
tiff('u16-grey-two-extras', with_alpha(ramp(numpy.uint16, 1, 10, 50000), 65535, 2), photometric='minisblack',
     extrasamples=['unspecified', 'unspecified'])
tiff('f32-grey-two-extras', with_alpha(ramp(numpy.float32, 1, -1.0, 1.0), 5.0, 2), photometric='minisblack',
     extrasamples=['unassalpha', 'unspecified'])

# Half floats.
tiff('f16-grey', ramp(numpy.float16, 1, -3.0, 12.0), photometric='minisblack')
tiff('f16-rgb-planes', numpy.moveaxis(ramp(numpy.float16, 3, 0.0, 1.0), -1, 0), photometric='rgb',
     planarconfig='separate')
tiff('f16-rgb-tiles', ramp(numpy.float16, 3, -1.0, 1.0, 100, 70), photometric='rgb', tile=(64, 64))
for colours in ('rgb', 'grey'):
    for predictor in ('none', 'float'):
        name = 'f16-magick-%s-%s' % (colours, predictor)
        options = ['-colorspace', 'gray'] if colours == 'grey' else []
        options += ['-define', 'quantum:format=floating-point', '-depth', '16', '-compress', 'zip', '-define',
                    'tiff:predictor=%d' % (3 if predictor == 'float' else 1)]
        run('convert', source, *options, path_of(name))
        add(name, alike='f16-magick-%s-none' % colours)
tifffile.imwrite(path_of('f32-source'), ramp(numpy.float32, 1, -3.0, 12.0), photometric='minisblack')
run('gdal_translate', '-q', '-co', 'NBITS=16', path_of('f32-source'), path_of('f16-gdal'))
add('f16-gdal')

# Signed 8-bit.
tiff('i8-grey', ramp(numpy.int8, 1, -128, 127), photometric='minisblack')
tifffile.imwrite(path_of('u8-source'), ramp(numpy.uint8, 1, 0, 255), photometric='minisblack')
run('gdal_translate', '-q', '-co', 'PIXELTYPE=SIGNEDBYTE', path_of('u8-source'), path_of('i8-gdal'))
add('i8-gdal')

# Min-is-white at every depth (ImageMagick's tiff:photometric gives min-is-black here).
tiff('white-is-zero-8', ramp(numpy.uint8, 1, 0, 255), photometric='miniswhite')
tiff('white-is-zero-16', ramp(numpy.uint16, 1, 100, 60000), photometric='miniswhite')
tiff('white-is-zero-32', ramp(numpy.uint32, 1, 100, 4000000000), photometric='miniswhite')
tiff('white-is-zero-float', ramp(numpy.float32, 1, -2.0, 5.0), photometric='miniswhite')
pgm = os.path.join(folder, 'deep.pgm')
with open(pgm, 'wb') as out:
    out.write(b'P5 %d %d 65535\n' % (W, H) + ramp('>u2', 1, 5, 65000).tobytes())
with open(path_of('white-is-zero-16-netpbm'), 'wb') as out:
    subprocess.run(['pnmtotiff', '-miniswhite', pgm], check=True, stdout=out, stderr=subprocess.DEVNULL)
add('white-is-zero-16-netpbm')

# PIL's palette TIFFs leave SamplesPerPixel out; tiffcp copies them as they are.
indices = ramp(numpy.uint8, 1, 0, 255)
palette = Image.fromarray(indices, 'L').convert('P')
palette.putpalette([(i * 7) % 256 for i in range(768)])
for compression in ('raw', 'tiff_lzw', 'tiff_deflate', 'tiff_adobe_deflate', 'packbits'):
    name = 'palette-pil-%s' % compression
    try:
        palette.save(path_of(name), compression=None if compression == 'raw' else compression)
    except (OSError, ValueError):
        continue  # PIL codes no palette in this compression
    add(name, True)
run('tiffcp', '-c', 'lzw', path_of('palette-pil-raw'), path_of('palette-pil-tiffcp'))
add('palette-pil-tiffcp', True)

with open(os.path.join(folder, 'manifest.txt'), 'w') as out:
    out.write('\n'.join(manifest) + '\n')
