#!/usr/bin/python3
"""Chroma fidelity of 4:2:0 -> 4:2:2 upsampling against a true 4:2:2 picture.

The helper of scripts/fidelity.sh. A clip is a sequence of source pictures
(raw yuv422p, as ffmpeg made them) and a KIND that says which picture each
field of a frame shows:

  progressive  frame k shows picture k in both fields
  interlaced   frame k: top field picture 2k, bottom field picture 2k+1
  telecine     3:2 pulldown, top field first: pictures A B C D make the frames
               AA BB BC CD DD (A in two fields, B in three, C in two, D in three)
  mixed:N      N interlaced frames (pictures 0 to 2N-1, as above), then
               progressive frames, one picture each (pictures 2N onwards)

  fidelity.py weave KIND W H PICTURES REFERENCE
      weaves the pictures into frames: the true 4:2:2 reference (raw yuv422p)
  fidelity.py compare KIND W H PICTURES REFERENCE SKIP LABEL < upsampled.y4m
      reads a YUV4MPEG2 4:2:2 stream of the same frames and prints one
      tab-separated line: LABEL, then U and V PSNR in dB over all pixels, the
      moving pixels and the still pixels, then the moving share in percent.
      The first SKIP frames are left out.
  fidelity.py table TITLE < lines
      prints the compare lines as a Markdown table.
  fidelity.py join TAGGED UNKNOWN CLIP TAG [CLIP TAG ...]
      joins 4:2:0 YUV4MPEG2 clips of one size into one stream: TAGGED with
      the header's interlacing Im and each frame's I tag (e.g. tii, 1pp),
      UNKNOWN with I? and no frame tags.

A chroma sample moves when the two fields' source pictures differ there
(luma of its two pixels or its U or V); in a frame whose fields show one
picture, when that picture differs there from either picture of the
previous frame. PSNR pools the squared errors of all counted samples of
all counted frames: 10 log10(255^2 / mean).
"""
import sys

import numpy as np


def field_pictures(kind, frames):
    """The (top, bottom) source picture index of every frame."""
    if kind.startswith("mixed:"):
        n = int(kind[6:])
        return [(2 * k, 2 * k + 1) if k < n else (n + k, n + k) for k in range(frames)]
    if kind == "progressive":
        return [(k, k) for k in range(frames)]
    if kind == "interlaced":
        return [(2 * k, 2 * k + 1) for k in range(frames)]
    if kind == "telecine":
        # Per group of 4 pictures, 5 frames; fields alternate top, bottom.
        fields = []
        for p in range(0, 4 * (frames // 5 + 1), 4):
            fields += [p, p, p + 1, p + 1, p + 1, p + 2, p + 2, p + 3, p + 3, p + 3]
        return [(fields[2 * k], fields[2 * k + 1]) for k in range(frames)]
    sys.exit(f"fidelity.py: unknown kind {kind}")


def frames_for(kind, pictures):
    """How many whole frames a number of source pictures makes."""
    if kind.startswith("mixed:"):
        return int(kind[6:]) + pictures - 2 * int(kind[6:])
    return {"progressive": pictures, "interlaced": pictures // 2,
            "telecine": pictures // 4 * 5}[kind]


def load_pictures(path, w, h):
    """Raw yuv422p pictures as an array [picture, plane bytes]."""
    size = w * h * 2
    data = np.fromfile(path, dtype=np.uint8)
    return data[: data.size // size * size].reshape(-1, size)


def planes(buf, w, h):
    """Y (h x w), U and V (h x w/2) views of one 4:2:2 picture."""
    cw = w // 2
    return (buf[: w * h].reshape(h, w),
            buf[w * h: w * h + cw * h].reshape(h, cw),
            buf[w * h + cw * h:].reshape(h, cw))


def weave(pics, w, h, top, bottom):
    """The frame whose even rows come from picture top, odd from bottom."""
    frame = []
    for t, b in zip(planes(pics[top], w, h), planes(pics[bottom], w, h)):
        p = t.copy()
        p[1::2] = b[1::2]
        frame.append(p)
    return frame


def differs(pics, w, h, a, b):
    """Chroma-resolution map of where pictures a and b differ."""
    ya, ua, va = planes(pics[a], w, h)
    yb, ub, vb = planes(pics[b], w, h)
    dy = (ya != yb).reshape(h, w // 2, 2).any(axis=2)
    return dy | (ua != ub) | (va != vb)


def y4m_frames(stream, chroma):
    """The header's fields, then the bytes of each frame of a YUV4MPEG2
    stream whose colour space starts with chroma (b"420" or b"422")."""
    header = stream.readline().split()
    if not header or header[0] != b"YUV4MPEG2":
        sys.exit("fidelity.py: the stream is not YUV4MPEG2")
    fields = [(f[:1], f[1:]) for f in header[1:]]
    named = dict(fields)
    w, h = int(named[b"W"]), int(named[b"H"])
    if not named.get(b"C", b"420").startswith(chroma):
        sys.exit(f"fidelity.py: expected C{chroma.decode()}, got {named.get(b'C')}")
    size = w * h * 2 if chroma == b"422" else w * h * 3 // 2
    yield fields
    while True:
        line = stream.readline()
        if not line:
            return
        data = stream.read(size)
        if len(data) != size:
            sys.exit("fidelity.py: truncated frame")
        yield data


def read_y4m(stream):
    """Yields the (Y, U, V) planes of each frame of a 4:2:2 YUV4MPEG2 stream."""
    frames = y4m_frames(stream, b"422")
    named = dict(next(frames))
    w, h = int(named[b"W"]), int(named[b"H"])
    for data in frames:
        yield planes(np.frombuffer(data, dtype=np.uint8), w, h)


def join(tagged, unknown, clips):
    """Writes the frames of the clips, in order, into one Im and one I? stream."""
    with open(tagged, "wb") as out_tagged, open(unknown, "wb") as out_unknown:
        for i, (path, tag) in enumerate(clips):
            with open(path, "rb") as f:
                frames = y4m_frames(f, b"420")
                fields = next(frames)
                if i == 0:
                    for out, flag in ((out_tagged, b"m"), (out_unknown, b"?")):
                        out.write(b" ".join([b"YUV4MPEG2"] + [
                            key + (flag if key == b"I" else value) for key, value in fields]) + b"\n")
                for data in frames:
                    out_tagged.write(b"FRAME I" + tag.encode() + b"\n" + data)
                    out_unknown.write(b"FRAME\n" + data)


def psnr(sq_sum, count):
    if count == 0:
        return float("nan")
    if sq_sum == 0:
        return float("inf")
    return 10 * np.log10(255.0 ** 2 * count / sq_sum)


def compare(kind, w, h, pictures, reference, skip, label):
    pics = load_pictures(pictures, w, h)
    ref = load_pictures(reference, w, h)
    order = field_pictures(kind, len(ref))
    # Squared error sums and sample counts: [plane U/V][region all/moving/still]
    sums = np.zeros((2, 3))
    counts = np.zeros(3)
    upsampled = 0
    for n, (_, u, v) in enumerate(read_y4m(sys.stdin.buffer)):
        upsampled = n + 1
        if n >= len(ref):
            sys.exit("fidelity.py: the upsampled stream has more frames than the reference")
        if n < skip:
            continue
        top, bottom = order[n]
        if top != bottom:
            moving = differs(pics, w, h, top, bottom)
        else:
            moving = np.zeros_like(u, dtype=bool)
            for before in set(order[n - 1]) if n else ():
                moving |= differs(pics, w, h, top, before)
        _, ru, rv = planes(ref[n], w, h)
        for i, (got, want) in enumerate(((u, ru), (v, rv))):
            sq = (got.astype(np.int32) - want) ** 2
            sums[i] += (sq.sum(), sq[moving].sum(), sq[~moving].sum())
        m = int(moving.sum())
        counts += (moving.size, m, moving.size - m)
    if upsampled != len(ref):
        sys.exit(f"fidelity.py: {label}: {upsampled} frames upsampled, {len(ref)} expected")
    cells = [label]
    for region in range(3):
        cells += [f"{psnr(sums[i][region], counts[region]):.2f}" for i in range(2)]
    cells.append(f"{100 * counts[1] / counts[0]:.1f}")
    print("\t".join(cells))


def table(title):
    rows = [line.rstrip("\n").split("\t") for line in sys.stdin if line.strip()]
    if not rows:
        return
    print(f"{title}; moving: {rows[0][7]} % of the chroma samples\n")
    print("| method | all: U / V | moving: U / V | still: U / V |")
    print("|---|---|---|---|")
    for r in rows:
        print(f"| {r[0]} | {r[1]} / {r[2]} | {r[3]} / {r[4]} | {r[5]} / {r[6]} |")
    print()


def main(argv):
    if len(argv) >= 3 and argv[1] == "table":
        table(argv[2])
        return
    if len(argv) >= 6 and argv[1] == "join" and len(argv) % 2 == 0:
        join(argv[2], argv[3], list(zip(argv[4::2], argv[5::2])))
        return
    if len(argv) < 6:
        sys.exit(__doc__)
    cmd, kind, w, h, pictures = argv[1], argv[2], int(argv[3]), int(argv[4]), argv[5]
    if cmd == "weave":
        pics = load_pictures(pictures, w, h)
        with open(argv[6], "wb") as out:
            for top, bottom in field_pictures(kind, frames_for(kind, len(pics))):
                for p in weave(pics, w, h, top, bottom):
                    out.write(p.tobytes())
    elif cmd == "compare":
        compare(kind, w, h, pictures, argv[6], int(argv[7]), argv[8])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
