#!/usr/bin/env python3
r"""Writes tests/data/pi_decimals.txt: the first decimals of pi after the point, truncated.

The digits are computed here independently of the programs' own method (the two arctangent
series on base-10000 digit arrays): this script sums the Chudnovsky series

    1/pi = 12 * sum_k (-1)^k (6k)! (13591409 + 545140134 k) / ((3k)! (k!)^3 640320^(3k + 3/2))

by binary splitting with Python's big integers, takes the square root of 10005 with math.isqrt,
and keeps 20 decimals more than it writes, so the truncation is exact. The file holds the
decimals only (no "3."), 100 to a line, each line ending with a line feed.

Usage:
    python3 tools/make_pi_reference.py [--decimals N] [--output PATH] [--check-bc]

--check-bc compares the first 5000 decimals with those of the bc calculator, which works them
out from its own arctangent. The same check by hand, from the source root:

    echo "scale=5010; 4*a(1)" | BC_LINE_LENGTH=0 bc -l | cut -c3-5002 > /tmp/bc_pi.txt
    tr -d '\n' < tests/data/pi_decimals.txt | cut -c1-5000 | cmp - /tmp/bc_pi.txt
"""

import argparse
import math
import pathlib
import subprocess
import sys

DEFAULT_DECIMALS = 131100
DIGITS_PER_LINE = 100
EXTRA_DECIMALS = 20
BC_CHECK_DECIMALS = 5000

C3_OVER_24 = 640320**3 // 24


def binary_split(a, b):
    """Returns P(a,b), Q(a,b), T(a,b) of the Chudnovsky series terms a..b-1."""
    if b - a == 1:
        if a == 0:
            p = q = 1
        else:
            p = (6 * a - 5) * (2 * a - 1) * (6 * a - 1)
            q = a * a * a * C3_OVER_24
        t = p * (13591409 + 545140134 * a)
        if a % 2 == 1:
            t = -t
        return p, q, t
    middle = (a + b) // 2
    p1, q1, t1 = binary_split(a, middle)
    p2, q2, t2 = binary_split(middle, b)
    return p1 * p2, q1 * q2, t1 * q2 + p1 * t2


def pi_decimals(count):
    """The first `count` decimals of pi after the point, as a string, truncated."""
    precision = count + EXTRA_DECIMALS
    terms = precision // 14 + 2  # each term adds a little over 14 decimals
    _, q, t = binary_split(0, terms)
    scale = 10**precision
    sqrt_10005 = math.isqrt(10005 * scale * scale)
    pi_scaled = (426880 * sqrt_10005 * q) // t
    text = str(pi_scaled)
    if not text.startswith("3"):
        raise RuntimeError("the series did not converge to 3.14...")
    return text[1 : 1 + count]


def bc_decimals(count):
    """The first `count` decimals of pi as the bc calculator gives them."""
    script = f"scale={count + 10}; 4*a(1)\n"
    result = subprocess.run(
        ["bc", "-l"],
        input=script,
        capture_output=True,
        text=True,
        check=True,
        env={"BC_LINE_LENGTH": "0"},
    )
    text = result.stdout.strip()
    if not text.startswith("3."):
        raise RuntimeError(f"unexpected bc output: {text[:20]!r}")
    return text[2 : 2 + count]


def main():
    sys.set_int_max_str_digits(0)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--decimals", type=int, default=DEFAULT_DECIMALS)
    root = pathlib.Path(__file__).resolve().parent.parent
    parser.add_argument("--output", type=pathlib.Path,
                        default=root / "tests" / "data" / "pi_decimals.txt")
    parser.add_argument("--check-bc", action="store_true")
    args = parser.parse_args()

    decimals = pi_decimals(args.decimals)
    if args.check_bc:
        checked = min(BC_CHECK_DECIMALS, args.decimals)
        if bc_decimals(checked) != decimals[:checked]:
            sys.exit(f"the first {checked} decimals differ from those of bc")
        print(f"the first {checked} decimals agree with bc")

    lines = [decimals[i : i + DIGITS_PER_LINE] for i in range(0, len(decimals), DIGITS_PER_LINE)]
    args.output.write_text("".join(line + "\n" for line in lines), encoding="ascii")
    print(f"wrote {len(decimals)} decimals to {args.output}")


if __name__ == "__main__":
    main()
