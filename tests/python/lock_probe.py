"""Whether a call gives up the interpreter lock while it runs, found without
depending on timing or on the machine being idle."""

import sys
import threading
import time
from typing import Callable

# Far beyond LIMIT_SECONDS: no thread takes the lock from another by force
# while a probe runs, only when the holder gives it up itself.
SWITCH_INTERVAL = 1000.0
LIMIT_SECONDS = 60.0


def runs_without_the_interpreter_lock(call: Callable[[], object], limit: float = LIMIT_SECONDS) -> bool:
    """Calls `call` again and again until a watching thread has seen the flag
    that is raised only for the length of a call. The watcher can run Python
    code (and so see the flag) only while the calling thread has given the
    lock up, and the caller gives it up nowhere but inside `call`: seeing the
    flag proves the call ran without the lock. False when `limit` seconds
    pass without that (a guard against hanging, not a measurement)."""
    inside, seen, stop = threading.Event(), threading.Event(), threading.Event()

    def watch() -> None:
        while not stop.is_set():
            if inside.is_set():
                seen.set()
                return
            time.sleep(0)  # gives the lock back to the caller

    old = sys.getswitchinterval()
    sys.setswitchinterval(SWITCH_INTERVAL)
    watcher = threading.Thread(target=watch)
    try:
        watcher.start()
        deadline = time.monotonic() + limit
        while not seen.is_set() and time.monotonic() < deadline:
            inside.set()
            call()
            inside.clear()
    finally:
        stop.set()
        sys.setswitchinterval(old)
        watcher.join()
    return seen.is_set()
