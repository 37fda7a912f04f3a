"""A strict reader of the metrics text format (version 0.0.4), for checking what /metrics serves: every
family has one HELP and one TYPE line before its samples, names and labels are well formed, every value is
a number, no series repeats. Returns {(name, frozenset(labels.items())): value}."""
import math
import re

NAME = re.compile(r"[a-zA-Z_:][a-zA-Z0-9_:]*")
LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\\n]|\\[\\"n])*)"')
TYPES = {"counter", "gauge", "histogram", "summary", "untyped"}


def parse(text):
    if not text.endswith("\n"):
        raise ValueError("the text does not end with a line end")
    helps, types, samples = set(), {}, {}
    for number, line in enumerate(text.splitlines(), 1):
        where = f"line {number}: {line!r}"
        if line.startswith("#"):
            words = line.split(" ", 3)
            if len(words) >= 3 and words[1] in ("HELP", "TYPE"):
                name = words[2]
                if not NAME.fullmatch(name):
                    raise ValueError(f"{where}: bad family name")
                seen = helps if words[1] == "HELP" else types
                if name in seen:
                    raise ValueError(f"{where}: a second {words[1]} for {name}")
                if any(key[0] == name for key in samples):
                    raise ValueError(f"{where}: {words[1]} after the family's samples")
                if words[1] == "TYPE":
                    if len(words) != 4 or words[3] not in TYPES:
                        raise ValueError(f"{where}: bad type")
                    types[name] = words[3]
                else:
                    helps.add(name)
            continue
        match = NAME.match(line)
        if not match:
            raise ValueError(f"{where}: no metric name")
        name, rest = match.group(0), line[match.end():]
        labels = {}
        if rest.startswith("{"):
            end = rest.index("}")
            body = rest[1:end]
            at = 0
            while at < len(body):
                label = LABEL.match(body, at)
                if not label or label.group(1) in labels:
                    raise ValueError(f"{where}: bad or repeated label")
                labels[label.group(1)] = label.group(2)
                at = label.end()
                if at < len(body):
                    if body[at] != ",":
                        raise ValueError(f"{where}: labels not separated by commas")
                    at += 1
            rest = rest[end + 1:]
        parts = rest.split()
        if not rest.startswith(" ") or len(parts) not in (1, 2):
            raise ValueError(f"{where}: want one value (and a timestamp)")
        value = float(parts[0])  # raises on anything that is no number
        if math.isnan(value):
            raise ValueError(f"{where}: NaN")
        if name not in types or name not in helps:
            raise ValueError(f"{where}: a sample before its family's HELP and TYPE")
        if types[name] == "counter" and value < 0:
            raise ValueError(f"{where}: a negative counter")
        key = (name, frozenset(labels.items()))
        if key in samples:
            raise ValueError(f"{where}: the series repeats")
        samples[key] = value
    return samples


def value(samples, name, **labels):
    return samples.get((name, frozenset(labels.items())))
