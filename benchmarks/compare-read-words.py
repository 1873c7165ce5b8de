#!/usr/bin/python3
# Compares two texts read from the same tiles, as bench_text_recognition
# --save writes them ("== tile N" then the lines read): per tile, the distinct
# words of three characters or more (letters and digits), as
# text-legibility.sh counts them. Prints how many of the words the first
# reading found the second found too, over all tiles, and how many words only
# the second found.
#
#   compare-read-words.py BEFORE.txt AFTER.txt
import re
import sys


def tiles(path):
    result, current = {}, None
    for line in open(path, encoding="utf-8"):
        if line.startswith("== tile "):
            current = result.setdefault(line.split()[2], set())
        elif current is not None:
            current.update(w for w in re.split(r"[^\w]+|_", line) if len(w) >= 3)
    return result


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    before, after = tiles(sys.argv[1]), tiles(sys.argv[2])
    kept = sum(len(words & after.get(tile, set())) for tile, words in before.items())
    total = sum(len(words) for words in before.values())
    extra = sum(len(words - before.get(tile, set())) for tile, words in after.items())
    print("%d of %d words read before are read after (%.1f %%); %d words only after"
          % (kept, total, 100.0 * kept / max(total, 1), extra))
    return 0


if __name__ == "__main__":
    sys.exit(main())
