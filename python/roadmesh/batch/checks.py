"""Checks of a batch's own arguments, made before anything runs."""


def whole_number(name, value):
    if value is not None and (not isinstance(value, int) or isinstance(value, bool) or value < 1):
        raise ValueError("%s: expected a whole number of 1 or more, got %r" % (name, value))
