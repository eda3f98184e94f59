#!/usr/bin/env python3
"""Writes SQL (Windows-1250) with demo notices and their PDF documents.

    demo-data.py fill [PC]   a month of notices, three of them new for PC
    demo-data.py notice [PC] one new notice for PC
"""
import datetime
import random
import sys

TYPES = [(23, "Příkaz"), (2, "Objednávka"), (3, "Výkupní list"), (5, "Faktura přijatá"),
         (7, "Dodací list")]
FIRMS = [("Autodoprava Šťastný s.r.o.", "25874123"), ("Žďárské strojírny a.s.", "46347861"),
         ("Pekárna U Čápa", "12345678"), ("Městský úřad Třebíč", "00290629"),
         ("Kovo Dvořák & syn", "63481702"), ("Zahradnictví Růžička", "70023411")]
NOTES = ["", "", "Prosím o kontrolu ceny.", "Zákazník čeká na potvrzení, volat po 14. hodině.",
         "", "Urgentní – vůz stojí v dílně.", ""]


def pdf(title, lines):
    """A one-page PDF with a few lines of text (Latin-1 only in the page)."""
    def esc(s):
        s = s.encode("ascii", "replace").decode("ascii")
        return s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    text = ["BT /F1 20 Tf 60 760 Td (%s) Tj ET" % esc(title)]
    y = 720
    for line in lines:
        text.append("BT /F1 12 Tf 60 %d Td (%s) Tj ET" % (y, esc(line)))
        y -= 20
    stream = "\n".join(text).encode("latin-1")
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
            b"/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
            b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    return bytes(out)


def q(v):
    if v is None:
        return "NULL"
    return "'" + str(v).replace("\\", "\\\\").replace("'", "\\'") + "'"


def stamp(t):
    return t.strftime("%Y-%m-%d %H:%M:%S") if t else None


def notice_sql(number, typ, sent, firm, note, pc, announced=None, seen=None, sender_pc="03",
               with_document=True, order=None):
    name = dict(TYPES)[typ]
    rows = ["INSERT INTO oznamky (doklad, ztypdokladu, znazevm, odeslano, zcislopc, zstredisko, "
            "firma, ico, poznamka, prodealer, prostredisko, propc, avizovano, vzatooznamky) VALUES "
            "(%s, %d, %s, %s, %s, %s, %s, %s, %s, 0, 0, %s, %s, %s);" % (
                q(number), typ, q(name), q(stamp(sent)), q(sender_pc), q("12"), q(firm[0]),
                q(firm[1]), q(note or None), q(pc), q(stamp(announced)), q(stamp(seen)))]
    if with_document:
        doc = pdf("%s %s" % (name, number),
                  ["Odeslano: %s" % stamp(sent), "Firma: %s (ICO %s)" % firm,
                   "Poznamka: %s" % (note or "-")])
        rows.append("INSERT INTO doklady (typ, cislodokladu, objednavka, obsah) VALUES "
                    "(%d, %s, %s, X'%s');" % (typ, q(number), q(order), doc.hex()))
    return rows


def fill(pc):
    random.seed(5)
    now = datetime.datetime.now().replace(microsecond=0)
    sql = []
    for i in range(24):
        typ, _ = TYPES[i % len(TYPES)]
        sent = now - datetime.timedelta(days=random.randint(0, 30), minutes=random.randint(0, 600))
        firm = FIRMS[i % len(FIRMS)]
        number = "10719%05d" % (i + 1)
        order = "20240%05d" % (i + 1)
        announced = sent + datetime.timedelta(minutes=5)
        seen = announced + datetime.timedelta(hours=1) if i % 3 else None
        sql += notice_sql(number, typ, sent, firm, NOTES[i % len(NOTES)], pc, announced, seen,
                          with_document=(i != 7), order=order)
        # the order document the notice refers to
        doc = pdf("Objednavka %s" % order, ["K dokladu %s" % number])
        sql.append("INSERT INTO doklady (typ, cislodokladu, objednavka, obsah) VALUES "
                   "(2, %s, NULL, X'%s');" % (q(order), doc.hex()))
    for i in range(3):  # new, not yet announced
        sent = now - datetime.timedelta(minutes=10 * (i + 1))
        sql += notice_sql("10720%05d" % (i + 1), TYPES[i][0], sent, FIRMS[i], NOTES[3 + i], pc)
    for i in range(4):  # for somebody else
        sent = now - datetime.timedelta(days=i)
        sql += notice_sql("10730%05d" % (i + 1), 23, sent, FIRMS[i], "", "99")
    return sql


def notice(pc):
    now = datetime.datetime.now().replace(microsecond=0)
    number = now.strftime("1%m%d%H%M%S")
    firm = random.choice(FIRMS)
    return notice_sql(number, 23, now, firm, "Nový doklad z ukázky.", pc)


def main():
    what = sys.argv[1] if len(sys.argv) > 1 else "fill"
    pc = sys.argv[2] if len(sys.argv) > 2 else "12"
    rows = fill(pc) if what == "fill" else notice(pc)
    sys.stdout.buffer.write(("SET NAMES cp1250;\n" + "\n".join(rows) + "\n").encode("cp1250"))


if __name__ == "__main__":
    main()
