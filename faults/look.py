#!/usr/bin/python3
"""Which of several pictures a window shows, for the fault campaign.

  look.py which X,Y,W,H OUT NAME=PNG[@X,Y,W,H]...
      Photographs the rectangle once, saves it as OUT and prints the name of the
      reference it shows (as e2e/screen.py compares), or "unknown (best NAME SCORE)".
  look.py score IMAGE NAME=PNG[@X,Y,W,H]...
      The same for a picture taken earlier.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import screen  # noqa: E402
from PIL import Image  # noqa: E402


def best(shot, specs):
    scores = sorted(((screen.Reference(s).score(shot), s.partition("=")[0]) for s in specs), reverse=True)
    if scores and scores[0][0] >= screen.MATCH:
        return scores[0][1]
    if not scores:
        return "unknown"
    return "unknown (best %s %.3f)" % (scores[0][1], scores[0][0])


def main(argv):
    if len(argv) >= 4 and argv[1] == "which":
        shot = screen.grab(screen.rect(argv[2]))
        shot.save(argv[3])
        print(best(shot, argv[4:]))
        return 0
    if len(argv) >= 3 and argv[1] == "score":
        print(best(Image.open(argv[2]).convert("RGB"), argv[3:]))
        return 0
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
