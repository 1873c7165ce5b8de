#!/usr/bin/python3
# Compares two texts read from the same tiles, as bench_text_recognition
# --save writes them ("== tile N" then the lines read): per tile, the distinct
# words of three characters or more (letters and digits), as
# text-legibility.sh counts them. Prints how many of the words the first
# reading found the second found too, over all tiles, and how many words only
# the second found.
#
# Given the text that is really on the screen (for typed-frames.sh's frames,
# what screen-text.sh prints), it also counts only the words of that text, so
# misreadings count neither as words kept nor as words lost: how many each
# reading found, and how many of the first reading's the second found too.
#
#   compare-read-words.py BEFORE.txt AFTER.txt [SCREEN-TEXT.txt]
import re
import sys


def words(text):
    return {w for w in re.split(r"[^\w]+|_", text) if len(w) >= 3}


def tiles(path):
    result, current = {}, None
    for line in open(path, encoding="utf-8"):
        if line.startswith("== tile "):
            current = result.setdefault(line.split()[2], set())
        elif current is not None:
            current.update(words(line))
    return result


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    before, after = tiles(sys.argv[1]), tiles(sys.argv[2])
    kept = sum(len(w & after.get(tile, set())) for tile, w in before.items())
    total = sum(len(w) for w in before.values())
    extra = sum(len(w - before.get(tile, set())) for tile, w in after.items())
    print("%d of %d words read before are read after (%.1f %%); %d words only after"
          % (kept, total, 100.0 * kept / max(total, 1), extra))
    if len(sys.argv) == 4:
        screen = words(open(sys.argv[3], encoding="utf-8", errors="replace").read())
        found_before = sum(len(w & screen) for w in before.values())
        found_after = sum(len(w & screen) for w in after.values())
        kept = sum(len(w & screen & after.get(tile, set())) for tile, w in before.items())
        print("screen words: %d read before, %d read after; %d of before's read after (%.1f %%)"
              % (found_before, found_after, kept, 100.0 * kept / max(found_before, 1)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
