import re, sys, zlib

def objects(data):
    objs = {}
    for m in re.finditer(rb'(\d+) 0 obj(.*?)endobj', data, re.S):
        objs[int(m.group(1))] = m.group(2)
    return objs

def stream(body):
    m = re.search(rb'stream\r?\n(.*?)\r?\nendstream', body, re.S)
    raw = m.group(1)
    return zlib.decompress(raw) if b'/FlateDecode' in body else raw

def cmap(text):
    table = {}
    for block in re.findall(rb'beginbfchar(.*?)endbfchar', text, re.S):
        for src, dst in re.findall(rb'<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>', block):
            table[int(src, 16)] = bytes.fromhex(dst.decode()).decode('utf-16-be')
    for block in re.findall(rb'beginbfrange(.*?)endbfrange', text, re.S):
        for lo, hi, dst in re.findall(rb'<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>', block):
            base = int(dst, 16)
            for i, c in enumerate(range(int(lo, 16), int(hi, 16) + 1)):
                table[c] = chr(base + i)
    return table

def main(path):
    data = open(path, 'rb').read()
    objs = objects(data)
    ref = lambda b, key: int(re.search(key + rb'\s+(\d+) 0 R', b).group(1))
    pages = [n for n, b in objs.items() if re.search(rb'/Type\s*/Page\b', b)]
    for n in sorted(pages):
        b = objs[n]
        fonts = {}
        fm = re.search(rb'/Font\s*<<(.*?)>>', b, re.S)
        for name, num in re.findall(rb'/(\w+)\s+(\d+) 0 R', fm.group(1) if fm else b''):
            fb = objs[int(num)]
            if b'/ToUnicode' in fb:
                fonts[name] = cmap(stream(objs[ref(fb, rb'/ToUnicode')]))
        content = stream(objs[ref(b, rb'/Contents')])
        out, font = [], {}
        for tok in re.finditer(rb'/(\w+)\s+[\d.]+\s+Tf|<([0-9A-Fa-f]*)>|(T\*|Td|TD|Tm|ET)', content):
            if tok.group(1):
                font = fonts.get(tok.group(1), {})
            elif tok.group(2) is not None:
                h = tok.group(2)
                out.append(''.join(font.get(int(h[i:i + 4], 16), '?') for i in range(0, len(h), 4)))
            else:
                out.append('\n')
        sys.stdout.write(''.join(out) + '\f')

main(sys.argv[1])
