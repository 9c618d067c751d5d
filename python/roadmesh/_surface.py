"""The extension's callables as Python users expect them: each documented
callable of roadmesh._roadmesh gets the Python signature that opens its text
(inspect.signature, help() and keyword names agree), its text without that
line as __doc__, and a TypeError that names the accepted Python types where
the binding would raise its argument-mismatch error full of C++ names."""

import inspect
import re
import types
import typing
from collections.abc import Callable, Iterable, Iterator, Sequence
from typing import Any

# "name(params) -> result" then a blank line, as the extension's texts open.
_SIGNATURE_LINE = re.compile(r"\A\n?(?P<name>\w+)(?P<params>\(.*\))(?P<result> -> .+)?\n(?:\n|\Z)")


def apply(module: types.ModuleType) -> None:
    """Rewraps every documented callable of the extension module in place:
    its classes' methods, constructors and property setters, and its free
    functions."""
    mismatch = _argument_error_type(module)
    namespace: dict[str, Any] = {"Iterable": Iterable, "Iterator": Iterator, "Sequence": Sequence}
    namespace.update({name: getattr(module, name) for name in dir(module) if not name.startswith("_")})
    for name in dir(module):
        item = getattr(module, name)
        if isinstance(item, type) and item.__module__ == module.__name__:
            _apply_to_class(item, namespace, mismatch)
        elif _is_binding(item):
            wrapped = _wrap(item, name, namespace, mismatch)
            if wrapped is not None:
                setattr(module, name, wrapped)


def _argument_error_type(module: types.ModuleType) -> type[TypeError]:
    """Boost.Python's ArgumentError (a TypeError subclass), which the
    framework does not export by name."""
    try:
        module.seed(None)
    except TypeError as e:
        return type(e)
    raise ImportError("roadmesh: seed(None) was accepted; the extension does not match this package")


def _is_binding(item: object) -> bool:
    return type(item).__name__ == "function" and type(item).__module__ == "Boost.Python"


def _apply_to_class(cls: type, namespace: dict[str, Any], mismatch: type[TypeError]) -> None:
    for name, item in list(vars(cls).items()):
        if _is_binding(item):
            wrapped = _wrap(item, f"{cls.__name__}.{name}", namespace, mismatch)
            if wrapped is not None:
                setattr(cls, name, wrapped)
        elif isinstance(item, property) and item.fget is not None and item.fset is not None \
                and _is_binding(item.fset):
            setter = _wrap_setter(item.fget, item.fset, f"{cls.__name__}.{name}", mismatch)
            setattr(cls, name, property(item.fget, setter, item.fdel, item.__doc__))


def _wrap(binding: Any, qualname: str, namespace: dict[str, Any],
          mismatch: type[TypeError]) -> Callable[..., Any] | None:
    """A Python function that calls binding, with the signature and the text
    of its documentation; None for an undocumented binding (the framework's
    own helpers, such as the pickling methods)."""
    match = _SIGNATURE_LINE.match(binding.__doc__ or "")
    if match is None:
        return None
    signature = _parse_signature(match, namespace)
    # The framework repeats the text once per overload.
    doc = binding.__doc__[match.end():].split("\n" + match.group(0).strip("\n") + "\n", 1)[0].strip("\n")
    # Parameters shown with the default None are left out of the call when
    # None: the binding's overloads take them or not at all.
    optional = tuple(p.name for p in signature.parameters.values() if p.default is None)
    positions = {name: i for i, name in enumerate(signature.parameters)}

    def call(*args: Any, **kwargs: Any) -> Any:
        if optional:
            args, kwargs = _drop_unset(args, kwargs, optional, positions)
        try:
            return binding(*args, **kwargs)
        except mismatch as e:
            if not _refused_by(e, binding.__name__):
                raise
            raise TypeError(_explain(qualname, signature, args, kwargs)) from None

    call.__name__ = match.group("name")
    call.__qualname__ = qualname
    call.__module__ = "roadmesh"
    call.__doc__ = doc
    call.__signature__ = signature  # type: ignore[attr-defined]
    call.__wrapped__ = binding  # type: ignore[attr-defined]
    return call


def _wrap_setter(fget: Callable[[Any], Any], fset: Callable[[Any, Any], None], qualname: str,
                 mismatch: type[TypeError]) -> Callable[[Any, Any], None]:
    def set_value(obj: Any, value: Any) -> None:
        try:
            fset(obj, value)
        except mismatch as e:
            if not _refused_by(e, "None"):
                raise
            accepted = type(fget(obj)).__name__
            raise TypeError(f"{qualname} must be set to {accepted}, not {_type_name(value)}") from None
    return set_value


def _refused_by(error: BaseException, name: str) -> bool:
    """Whether the framework refused the arguments of the binding called
    name itself, rather than of another binding that Python code inside the
    call reached. Its message names the call on its second line:
    "    Graph.get_vertex(Graph, float)"; a property setter is "None.None"."""
    lines = str(error).split("\n")
    return len(lines) > 1 and lines[1].split("(", 1)[0].strip().rsplit(".", 1)[-1] == name


class _Annotation:
    """An annotation as written in the documentation ("Sequence[float] |
    Drmhelper"), shown as that text by inspect and help(), with the type it
    names in `type`."""

    __slots__ = ("text", "type")

    def __init__(self, text: str, namespace: dict[str, Any]) -> None:
        self.text = text
        self.type = eval(text, dict(namespace))

    def __repr__(self) -> str:
        return self.text


def _parse_signature(match: re.Match[str], namespace: dict[str, Any]) -> inspect.Signature:
    """The signature line as an inspect.Signature; its annotations are read
    as text first, then evaluated in the module's namespace."""
    name = match.group("name")
    source = f"from __future__ import annotations\ndef {name}{match.group('params')}{match.group('result') or ''}: pass"
    scope: dict[str, Any] = {}
    exec(source, dict(namespace), scope)
    signature = inspect.signature(scope[name])
    parameters = [p.replace(annotation=_Annotation(p.annotation, namespace))
                  if p.annotation is not inspect.Parameter.empty else p
                  for p in signature.parameters.values()]
    result: Any = signature.return_annotation
    if result is not inspect.Signature.empty:
        result = _Annotation(result, namespace)
    return signature.replace(parameters=parameters, return_annotation=result)


def _drop_unset(args: tuple[Any, ...], kwargs: dict[str, Any], optional: tuple[str, ...],
                positions: dict[str, int]) -> tuple[tuple[Any, ...], dict[str, Any]]:
    names = list(positions)
    while args and args[-1] is None and names[len(args) - 1] in optional:
        args = args[:-1]
    if any(kwargs.get(name, 0) is None for name in optional):
        kwargs = {k: v for k, v in kwargs.items() if not (v is None and k in optional)}
    return args, kwargs


def _explain(qualname: str, signature: inspect.Signature, args: tuple[Any, ...], kwargs: dict[str, Any]) -> str:
    """Why the binding refused the call, in Python's terms."""
    call = f"{qualname}()"
    for name in kwargs:
        parameter = signature.parameters.get(name)
        if parameter is None or parameter.kind is inspect.Parameter.POSITIONAL_ONLY:
            return f"{call} got an unexpected keyword argument '{name}'"
    try:
        bound = signature.bind(*args, **kwargs)
    except TypeError as e:
        return f"{call}: {e}"
    for name, value in bound.arguments.items():
        annotation = signature.parameters[name].annotation
        if name != "self" and annotation is not inspect.Parameter.empty and not _accepts(value, annotation.type):
            return f"{call}: argument '{name}' must be {_describe(annotation.type)}, not {_type_name(value)}"
    given = ", ".join(f"{name}={_type_name(value)}" for name, value in bound.arguments.items() if name != "self")
    return f"{call}: no accepted form takes ({given}); accepted: {qualname.rsplit('.', 1)[-1]}{signature}"


def _accepts(value: object, annotation: Any) -> bool:
    if annotation is inspect.Parameter.empty or annotation is object:
        return True
    if isinstance(annotation, types.UnionType) or typing.get_origin(annotation) is typing.Union:
        return any(_accepts(value, a) for a in typing.get_args(annotation))
    if annotation is type(None):
        return value is None
    if annotation is float:
        return isinstance(value, (int, float))
    origin = typing.get_origin(annotation) or annotation
    if origin in (Sequence, Iterable):
        return True  # read through Python's own protocols: any object gets that far
    return isinstance(origin, type) and isinstance(value, origin)


def _describe(annotation: Any) -> str:
    if isinstance(annotation, types.UnionType) or typing.get_origin(annotation) is typing.Union:
        return " or ".join(_describe(a) for a in typing.get_args(annotation))
    if annotation is type(None):
        return "None"
    # A list[str] parameter refuses what is not a list; its items are read later.
    origin = typing.get_origin(annotation) or annotation
    return origin.__name__ if isinstance(origin, type) else str(annotation)


def _type_name(value: object) -> str:
    kind = type(value)
    if kind.__module__ in ("builtins", "roadmesh", "roadmesh._roadmesh"):
        return kind.__qualname__
    return f"{kind.__module__}.{kind.__qualname__}"
