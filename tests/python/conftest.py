import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILT = os.path.join(ROOT, "build", "release", "python")
if BUILT not in sys.path:
    sys.path.insert(0, BUILT)
