#!/usr/bin/env python3
"""Counts the words of real English text for the data generator's dreams (data/generator/english.txt).

The text is Jane Austen's six novels (Sense and Sensibility, Pride and Prejudice, Mansfield Park,
Emma, Northanger Abbey, Persuasion), in the public domain, as the Debian package
"r-cran-janeaustenr" ships them (its data/Rdata.rdb: one R character vector of lines per novel).
The package need not be installed; its files suffice:

    apt-get download r-cran-janeaustenr && dpkg-deb -x r-cran-janeaustenr_*.deb austen
    tools/datagen/make_english_model.py austen/usr/lib/R/site-library/janeaustenr/data/Rdata.rdb \\
        > data/generator/english.txt

A word is a run of letters, with an apostrophe and letters after it kept ("don't"); words are
lower-cased but for "I". A full stop, question or exclamation mark ends a sentence, but for the
full stop after "Mr", "Mrs", "Dr" and "St".

The model keeps the words met at least MIN_WORD times, most common first, and for the MAX_FOLLOWED
most common of them (and for a sentence's start) the words that follow them at least MIN_PAIR
times. The generator draws each word from the followers of the word before it and otherwise, in
the share of that word's occurrences its followers leave, from all words by their counts, so that
both the words and the common pairs of words ("of the", "in the") come in the share they have in
the text.
"""

import collections
import re
import struct
import sys
import zlib

MIN_WORD = 40
MIN_PAIR = 25
MAX_FOLLOWED = 300
ABBREVIATIONS = {"mr", "mrs", "dr", "st"}
SENTENCE = "."


def r_strings(blob):
    """The strings of a serialized R character vector (R's XDR serialization, format 2 or 3)."""
    if blob[:2] != b"X\n":
        raise ValueError("not an R object in XDR form")
    pos = 2
    version = struct.unpack(">i", blob[pos:pos + 4])[0]
    pos += 12  # the format's version, R's version, the oldest R that reads it
    if version == 3:
        n = struct.unpack(">i", blob[pos:pos + 4])[0]
        pos += 4 + n  # the native encoding's name
    flags, length = struct.unpack(">ii", blob[pos:pos + 8])
    pos += 8
    if flags & 0xFF != 16:
        raise ValueError("not a character vector")
    for _ in range(length):
        flags, n = struct.unpack(">ii", blob[pos:pos + 8])
        pos += 8
        if flags & 0xFF != 9:
            raise ValueError("not a string")
        if n < 0:
            continue  # NA
        yield blob[pos:pos + n].decode("utf-8")
        pos += n


def novels(rdb):
    """Each object of an R lazy-load database (a length and a zlib stream each), as text."""
    data = open(rdb, "rb").read()
    pos = 0
    while pos < len(data):
        stream = zlib.decompressobj()
        blob = stream.decompress(data[pos + 4:])
        pos = len(data) - len(stream.unused_data)
        try:
            yield "\n".join(r_strings(blob))
        except ValueError:
            continue


def tokens(rdb):
    for text in novels(rdb):
        previous = ""
        for token in re.findall(r"[A-Za-z]+(?:'[A-Za-z]+)?|[.!?]", text):
            if token in ".!?":
                if token == "." and previous in ABBREVIATIONS:
                    continue
                word = SENTENCE
            else:
                word = "I" if token in ("i", "I") else token.lower()
            previous = word
            yield word
        yield SENTENCE


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    words = list(tokens(sys.argv[1]))
    counts = collections.Counter(w for w in words if w != SENTENCE)
    kept = sorted((w for w, n in counts.items() if n >= MIN_WORD), key=lambda w: (-counts[w], w))
    number = {w: i + 1 for i, w in enumerate(kept)}
    number[SENTENCE] = 0
    sentences = sum(1 for w in words if w == SENTENCE)
    pairs = collections.Counter(
        (a, b) for a, b in zip([SENTENCE] + words, words) if b != SENTENCE and a in number and b in number)
    followers = collections.defaultdict(list)
    for (a, b), n in pairs.items():
        if n >= MIN_PAIR and number[a] <= MAX_FOLLOWED:
            followers[a].append((number[b], n))
    out = sys.stdout
    out.write("# English words and the words that follow them, counted in Jane Austen's six novels (public\n")
    out.write("# domain; the text of the Debian package \"r-cran-janeaustenr\") by tools/datagen/make_english_model.py\n")
    out.write("# (read it for the rules). A line: a word, how often it occurs, then the words that follow it,\n")
    out.write("# each \"<number>:<how often>\", where a word's number is its line's among the lines that are no\n")
    out.write("# comment, from 0. Line 0, \".\", stands for a sentence's start; the words follow, most common first.\n")
    for word in [SENTENCE] + kept:
        total = sentences if word == SENTENCE else counts[word]
        after = " ".join("%d:%d" % f for f in sorted(followers.get(word, []), key=lambda f: (-f[1], f[0])))
        out.write("%s %d%s\n" % (word, total, " " + after if after else ""))


if __name__ == "__main__":
    main()
