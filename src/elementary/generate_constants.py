#!/usr/bin/env python3
"""Writes constants.h: the polynomial kernels and reduction constants of the
elementary functions, computed in 100-digit arithmetic (mpmath).

Each kernel g(z) is fitted by least squares at twice as many Chebyshev nodes of its
interval as coefficients, which is within a small factor of the minimax polynomial. The coefficients are
rounded to double one at a time, lowest degree first, and the remaining ones are
refitted to absorb the rounding of those already fixed. The script prints the
largest relative error of each approximation (exact arithmetic, double
coefficients), and writes it beside the coefficients, so that the degree can
be chosen with a margin. The thresholds the kernels test against are written
here too, each checked and with the reason for its value.
tests/elementary/check_constants.py regenerates the header and compares.

    python3 src/elementary/generate_constants.py > src/elementary/constants.h
"""
import sys
import mpmath as mp

mp.mp.dps = 100


def to_double(v):
    return float(mp.mpf(v))


def hexf(v):
    return float(v).hex()


def fit(g, zmax, n, weight):
    """n double coefficients c of g(z) ~ sum c_i z^i on [0, zmax], least
    squares with the weight that turns an error of g into the relative error of
    the function."""
    coeffs = []
    for j in range(n):
        m = n - j
        nodes = [zmax / 2 * (1 + mp.cos(mp.pi * (i + mp.mpf(1) / 2) / (2 * m))) for i in range(2 * m)]
        rows = [[weight(z) * z ** i for i in range(j, n)] for z in nodes]
        rhs = [weight(z) * (g(z) - sum(c * z ** i for i, c in enumerate(coeffs))) for z in nodes]
        sol = mp.qr_solve(mp.matrix(rows), mp.matrix(rhs))[0]
        coeffs.append(mp.mpf(to_double(sol[0])))
    return [to_double(c) for c in coeffs]


def fit_full(g, lo, hi, n):
    """n double coefficients c of g(z) ~ sum c_i z^i on [lo, hi], least squares
    of the error of z^2 g(z) (the kernels that follow 1 + z, or a table value
    and a slope), rounded and refitted one at a time as fit does."""
    coeffs = []
    for j in range(n):
        m = n - j
        nodes = [(lo + hi) / 2 + (hi - lo) / 2 * mp.cos(mp.pi * (i + mp.mpf(1) / 2) / (2 * m))
                 for i in range(2 * m)]
        rows = [[z * z * z ** i for i in range(j, n)] for z in nodes]
        rhs = [z * z * (g(z) - sum(c * z ** i for i, c in enumerate(coeffs))) for z in nodes]
        sol = mp.qr_solve(mp.matrix(rows), mp.matrix(rhs))[0]
        coeffs.append(mp.mpf(to_double(sol[0])))
    return [to_double(c) for c in coeffs]


def fit_rational(g, zmax, m, n):
    """N (m + 1 double coefficients) and D (n + 1, the first 1) with
    g(z) ~ N(z)/D(z) on [0, zmax] in relative error: least squares of
    (N - g D)/(g D_previous) at Chebyshev nodes, repeated so that the weight
    follows the denominator; then the coefficients are rounded to double one
    at a time, each refit absorbing the rounding of those already fixed (a
    rational's coefficients, rounded all at once, lose most of its accuracy)."""
    nodes = [zmax / 2 * (1 + mp.cos(mp.pi * (i + mp.mpf(1) / 2) / (6 * (m + n + 2)))) for i in range(6 * (m + n + 2))]
    values = [g(z) for z in nodes]
    columns = [("N", i) for i in range(m + 1)] + [("D", j) for j in range(1, n + 1)]

    def term(column, z, v):
        kind, i = column
        return z ** i if kind == "N" else -v * z ** i

    def solve(free, fixed, weights):
        rows = [[w * term(c, z, v) for c in free] for z, v, w in zip(nodes, values, weights)]
        rhs = [w * (v - sum(term(c, z, v) * x for c, x in fixed.items())) for z, v, w in zip(nodes, values, weights)]
        return mp.qr_solve(mp.matrix(rows), mp.matrix(rhs))[0]

    weights = [1 / v for v in values]
    for _ in range(6):
        sol = solve(columns, {}, weights)
        den = [1 + sum(sol[m + j] * z ** j for j in range(1, n + 1)) for z in nodes]
        weights = [1 / (v * d) for v, d in zip(values, den)]
    fixed = {}
    for k in range(len(columns)):
        fixed[columns[k]] = mp.mpf(to_double(solve(columns[k:], fixed, weights)[0]))
    return ([to_double(fixed[("N", i)]) for i in range(m + 1)],
            [1.0] + [to_double(fixed[("D", j)]) for j in range(1, n + 1)])


def poly(c, z):
    return sum(mp.mpf(ci) * z ** i for i, ci in enumerate(c))


def max_rel_error(f, approx, lo, hi, points=3000):
    worst = mp.mpf(0)
    for i in range(points + 1):
        x = lo + (hi - lo) * i / points
        if x == 0:
            continue
        e = abs((approx(x) - f(x)) / f(x))
        worst = max(worst, e)
    return float(mp.log(worst, 2)) if worst > 0 else -999


def achieved(log2_error, points="3000 points of the interval"):
    """The comment line of an approximation's achieved error."""
    return (f"Achieved: a relative error of at most 2^{log2_error:.1f} (these double coefficients\n"
            f"// in exact arithmetic, on {points}).")


def bits_of(v, count):
    """The first count bits of v in [0, 1) as an integer."""
    return int(mp.floor(v * mp.mpf(2) ** count))


def split(v, bits, pieces):
    """pieces doubles summing to v, all but the last holding at most bits bits."""
    out = []
    rest = mp.mpf(v)
    for _ in range(pieces - 1):
        e = int(mp.floor(mp.log(abs(rest), 2)))
        q = mp.mpf(2) ** (e - bits + 1)
        head = mp.floor(rest / q) * q
        out.append(to_double(head))
        rest -= head
    out.append(to_double(rest))
    return out


def emit_thresholds(out):
    """The bounds the kernels and the single calls test against, each checked
    here and written with the reason for its value."""
    two = mp.mpf(2)
    pio2 = mp.pi / 2
    ln2_64 = mp.log(2) / 64

    def constant(name, value, lines, kind="double"):
        for line in lines:
            out.append(f"// {line}")
        text = hexf(value) if kind == "double" else f"{value}"
        out.append(f"inline constexpr {kind} {name} = {text};")
        out.append("")

    out.append("// Thresholds of the kernels and the single calls.")
    out.append("")
    # sin and cos
    constant("kSinCosKernelLimit", 2.0 ** 20, [
        "sin, cos: the Cody-Waite reduction is exact below: |k| <= 2^20 2/pi + 1/2 < 2^20,",
        "so k times a 33-bit piece of pi/2 has at most 53 bits."])
    max_k = int(mp.floor(two ** 20 / pio2 - mp.mpf(1) / 2))
    assert (max_k + mp.mpf(1) / 2) * pio2 < two ** 20 <= (max_k + 1 + mp.mpf(1) / 2) * pio2
    constant("kSinCosMaxQuotient", max_k, [
        "The largest k of the single calls' moderate path: (k + 1/2) pi/2 < 2^20 for",
        f"k <= {max_k}, so every x whose quotient rounds to such a k is below kSinCosKernelLimit."],
        "std::uint64_t")
    unreduced = 0.78
    assert unreduced < mp.pi / 4 and float(unreduced * to_double(2 / mp.pi)) < 0.5
    constant("kSinCosUnreducedLimit", unreduced, [
        "Below it the quotient x 2/pi rounds to k = 0 (0.78 2/pi = 0.4966 < 1/2), so the",
        "reduction leaves x as it is: a bound just below pi/4 that is quick to test."])
    constant("kSinIsArgumentLimit", 2.0 ** -26, [
        "sin x rounds to x below: |sin x - x| < |x|^3/6 <= 2^-54.6 |x|, under half an ulp",
        "of x (at least 2^-54 |x|); the kernel returns x there, zeros keeping their sign."])
    # atan2
    constant("kTanPiOver8", to_double(mp.tan(mp.pi / 8)), [
        "atan2: the octant split; above it the reduction u = (a - b)/(b + a) keeps",
        "|u| <= tan(pi/8) (1 + 2^-20), the interval of kAtanKernel."])
    constant("kAtan2QuotientWithoutCorrection", 2.0 ** -60, [
        "atan2: below it the quotient rounded once is within half an ulp of atan u",
        "(atan u = u (1 - u^2/3 + ...), u^2/3 < 2^-121), so its correction, whose split",
        "products could underflow for such quotients, is left out."])
    constant("kAtan2LargeScaleLimit", 2.0 ** 600, [
        "atan2: the larger argument b beyond 2^600 is scaled by 2^-700 and below 2^-600",
        "(subnormals included) by 2^700, exact powers of two, so that it lies in",
        "[2^-374, 2^600]: then the split products (factor 2^27 + 1) of the compensated",
        "quotient neither overflow nor underflow, and the octant test's product keeps its",
        "bits; the quotient does not depend on the scale."])
    for name, value in (("kAtan2SmallScaleLimit", 2.0 ** -600), ("kAtan2LargeScale", 2.0 ** -700),
                        ("kAtan2SmallScale", 2.0 ** 700)):
        out.append(f"inline constexpr double {name} = {hexf(value)};")
    out.append("")
    # exp
    clamp = 800.0
    assert mp.exp(clamp) > two ** 1024 and mp.exp(-clamp) < two ** -1075
    assert clamp * 64 / mp.log(2) < two ** 17
    constant("kExpClampLimit", clamp, [
        "exp: beyond +-800 the result overflows (exp 709.79 = 2^1024) or underflows to zero",
        "(exp -745.14 = 2^-1075) as at +-800, where |k| = 800 64/ln2 < 73868 < 2^17 keeps",
        "k times the 36-bit piece of ln2/64 exact."])
    exp_k = 65369
    assert (exp_k + mp.mpf(1) / 2) * ln2_64 * (1 + two ** -52) < 708
    constant("kExpMaxQuotient", exp_k, [
        "The bound of |k| on the single call's direct scaling: a quotient that rounds to",
        f"|k| <= {exp_k} comes from |x| <= ({exp_k} + 1/2) ln2/64 (1 + 2^-52) < 708, where",
        "2^m (|m| <= 1021) and the result are normal."], "std::uint64_t")


def main():
    out = []
    report = []
    pio4_max = mp.pi / 4 * (1 + mp.mpf(2) ** -20)

    def emit_array(name, values, comment, error=None):
        out.append(f"// {comment}")
        if error is not None:
            out.append(f"// {achieved(error)}")
        out.append(f"inline constexpr double {name}[{len(values)}] = {{")
        for v in values:
            out.append(f"    {hexf(v)},")
        out.append("};")
        out.append("")

    # sin r = r + r^3 S(r^2), |r| <= pi/4.
    zs = pio4_max ** 2
    S = fit(lambda z: (mp.sin(mp.sqrt(z)) - mp.sqrt(z)) / (z * mp.sqrt(z)) if z else -mp.mpf(1) / 6, zs, 7, lambda z: z)
    report.append(("sin", max_rel_error(mp.sin, lambda r: r + r ** 3 * poly(S, r * r), 0, pio4_max)))
    emit_array("kSinKernel", S, "sin r = r + r^3 S(r^2) for |r| <= pi/4", report[-1][1])

    # cos r = 1 - r^2/2 + r^4 C(r^2), |r| <= pi/4.
    C = fit(lambda z: (mp.cos(mp.sqrt(z)) - 1 + z / 2) / (z * z) if z else mp.mpf(1) / 24, zs, 6, lambda z: z * z)
    report.append(("cos", max_rel_error(mp.cos, lambda r: 1 - r * r / 2 + r ** 4 * poly(C, r * r), 0, pio4_max)))
    emit_array("kCosKernel", C, "cos r = 1 - r^2/2 + r^4 C(r^2) for |r| <= pi/4", report[-1][1])

    # asin in three ranges of |x|, split at odd multiples of 1/256 where the
    # rows of the table meet. The rows lie around c = k/128 for
    # 65 <= |k| <= 108, row k mod 128: the positive and the negative rows fall
    # on different rows of a 128-row table, so that the index is the low bits of
    # k and the table gives the sign too.
    first_row, last_row = 65, 108
    small_max = mp.mpf(2 * first_row - 1) / 256
    large_min = mp.mpf(2 * last_row + 1) / 256
    half_width = mp.mpf(1) / 256

    def asin_g(z):
        return (mp.asin(mp.sqrt(z)) - mp.sqrt(z)) / (z * mp.sqrt(z)) if z else mp.mpf(1) / 6

    # |x| <= small_max: asin x = x + x^3 N(z)/D(z), z = x^2 (up to small_max
    # itself: there 128 |x| is a tie that rounds to the even 64, no row).
    N, D = fit_rational(asin_g, small_max ** 2, 5, 4)
    report.append(("asin, small |x|", max_rel_error(
        mp.asin, lambda a: a + a ** 3 * poly(N, a * a) / poly(D, a * a), 0, small_max)))
    out.append("// asin: the small range up to kAsinSmallLimit, the table's rows below")
    out.append("// kAsinLargeStart, the large range from there.")
    out.append(f"inline constexpr double kAsinSmallLimit = {hexf(to_double(small_max))};  // {2 * first_row - 1}/256")
    out.append(f"inline constexpr double kAsinLargeStart = {hexf(to_double(large_min))};  // {2 * last_row + 1}/256")
    out.append("")
    emit_array("kAsinSmallNumerator", N, "asin x = x + x^3 N(x^2)/D(x^2) for |x| <= kAsinSmallLimit", report[-1][1])
    emit_array("kAsinSmallDenominator", D, "(the leading coefficient of D is 1)")

    # asin(c + d) = head + tail + d Q(d), Q(d) = slope + d P(d), |d| <= 1/256;
    # the row of -c is the mirror image: -head, -tail and Q(-d).
    rows = {}
    worst_middle = -999
    for k in range(first_row, last_row + 1):
        c = mp.mpf(k) / 128
        head = to_double(mp.asin(c))
        tail = to_double(mp.asin(c) - head)
        slope = to_double(1 / mp.sqrt(1 - c * c))

        def gm(d, c=c, head=head, tail=tail, slope=slope):
            if d == 0:
                return c / (2 * (1 - c * c) ** mp.mpf(1.5))
            return (mp.asin(c + d) - head - tail - slope * d) / (d * d)
        Q = [slope] + fit_full(gm, -half_width, half_width, 7)
        approx = lambda a, c=c, head=head, tail=tail, Q=Q: mp.mpf(head) + tail + (a - c) * poly(Q, a - c)
        worst_middle = max(worst_middle, max_rel_error(mp.asin, approx, c - half_width, c + half_width, 200))
        rows[k] = (head, tail, Q)
        rows[-k] = (-head, -tail, [q if j % 2 == 0 else -q for j, q in enumerate(Q)])
    report.append(("asin, table", worst_middle))
    out.append("// asin(c + d) = head + tail + d Q(d) for |d| <= 1/256 around c = k/128,")
    out.append(f"// {first_row} <= |k| <= {last_row}, in row k mod 128 (row r for c = r/128 or (r - 128)/128);")
    out.append("// the other rows are zero, so that any index masked to 7 bits is in bounds.")
    out.append(f"// {achieved(worst_middle, '200 points of each row, the worst row')}")
    out.append("inline constexpr AsinRow kAsinTable[128] = {")
    for r in range(128):
        k = r if r in rows else r - 128
        if k not in rows:
            out.append("    {0.0, 0.0, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}},")
            continue
        head, tail, Q = rows[k]
        out.append(f"    {{{hexf(head)}, {hexf(tail)},  // c = {k}/128")
        out.append("     {" + ", ".join(hexf(v) for v in Q[:4]) + ",")
        out.append("      " + ", ".join(hexf(v) for v in Q[4:]) + "}},")
    out.append("};")
    out.append("")

    # |x| >= large_min: asin a = pi/2 - 2 asin s, s = sqrt(h), h = (1 - a)/2,
    # asin s = s + s h L(h).
    large_h = (1 - large_min) / 2
    L = fit(asin_g, large_h, 9, lambda z: z)
    report.append(("asin, large |x|", max_rel_error(
        mp.asin, lambda a: mp.pi / 2 - 2 * (mp.sqrt((1 - a) / 2) * (1 + (1 - a) / 2 * poly(L, (1 - a) / 2))),
        large_min, 1)))
    emit_array("kAsinLarge", L, f"asin s = s + s h L(h) for h = s^2 <= {int(large_h * 512)}/512", report[-1][1])

    # atan u = u + u^3 T(u^2), |u| <= tan(pi/8).
    umax = mp.tan(mp.pi / 8) * (1 + mp.mpf(2) ** -20)
    T = fit(lambda z: (mp.atan(mp.sqrt(z)) - mp.sqrt(z)) / (z * mp.sqrt(z)) if z else -mp.mpf(1) / 3,
            umax ** 2, 12, lambda z: z)
    report.append(("atan", max_rel_error(mp.atan, lambda u: u + u ** 3 * poly(T, u * u), 0, umax)))
    emit_array("kAtanKernel", T, "atan u = u + u^3 T(u^2) for |u| <= tan(pi/8)", report[-1][1])

    # exp r = 1 + r + r^2 E(r), |r| <= ln2/128, beside a table of 2^(j/64).
    # E is not even: fit on [-rmax, rmax] through the shifted variable.
    rmax = mp.log(2) / 128 * (1 + mp.mpf(2) ** -20)
    E = fit_full(lambda r: (mp.exp(r) - 1 - r) / (r * r) if r else mp.mpf(1) / 2, -rmax, rmax, 4)
    report.append(("exp", max(max_rel_error(mp.exp, lambda r: 1 + r + r * r * poly(E, r), 0, rmax),
                              max_rel_error(mp.exp, lambda r: 1 + r + r * r * poly(E, r), -rmax, 0))))
    emit_array("kExpKernel", E, "exp r = 1 + r + r^2 E(r) for |r| <= ln2/128", report[-1][1])
    # 2^(i/64 - 1/2), i = 0..64, as head and tail.
    out.append("// 2^((i - 32)/64) = kExpTable[i][0] + kExpTable[i][1], i = 0..64; the rows")
    out.append("// up to 127 are zero, so that any index masked to 7 bits is in bounds.")
    out.append("inline constexpr double kExpTable[128][2] = {")
    for i in range(65):
        v = mp.mpf(2) ** (mp.mpf(i - 32) / 64)
        h = to_double(v)
        out.append(f"    {{{hexf(h)}, {hexf(to_double(v - h))}}},")
    out.append("};")
    out.append("")

    scalars = []
    # Cody-Waite pieces: k * piece is exact for |k| < 2^20 (33-bit pieces).
    pio2 = split(mp.pi / 2, 33, 4)
    scalars += [("kPio2Part1", pio2[0]), ("kPio2Part2", pio2[1]), ("kPio2Part3", pio2[2]), ("kPio2Part4", pio2[3])]
    hi = to_double(mp.pi / 2)
    scalars += [("kPio2Hi", hi), ("kPio2Lo", to_double(mp.pi / 2 - hi))]
    # pi/4 with a 50-bit head, so that m * head is exact for m <= 4.
    pio4 = split(mp.pi / 4, 50, 2)
    scalars += [("kPio4Head", pio4[0]), ("kPio4Tail", pio4[1])]
    scalars += [("kTwoOverPi", to_double(2 / mp.pi))]
    # ln2/64 as a 36-bit head, whose products with |k| < 2^17 are exact, and the rest.
    ln2 = split(mp.log(2) / 64, 36, 2)
    scalars += [("kLn2Over64Part1", ln2[0]), ("kLn2Over64Part2", ln2[1])]
    scalars += [("kSixtyFourOverLn2", to_double(64 / mp.log(2)))]
    for name, v in scalars:
        out.append(f"inline constexpr double {name} = {hexf(v)};")
    out.append("")
    emit_thresholds(out)

    # Bits of 2/pi for the reduction of huge arguments: word j holds bits
    # 32j+1 .. 32j+32 after the binary point.
    words = 42
    mp.mp.dps = 500
    big = bits_of(2 / mp.pi, 32 * words)
    vals = [(big >> (32 * (words - 1 - j))) & 0xFFFFFFFF for j in range(words)]
    out.append("// 2/pi = sum_j kTwoOverPiBits[j] * 2^(-32 (j + 1))")
    out.append(f"inline constexpr std::uint32_t kTwoOverPiBits[{words}] = {{")
    for i in range(0, words, 6):
        out.append("    " + " ".join(f"0x{v:08X}u," for v in vals[i:i + 6]))
    out.append("};")

    print("// Generated by generate_constants.py: polynomial kernels and reduction")
    print("// constants of the elementary functions. Do not edit by hand.")
    print("#pragma once")
    print("")
    print("#include <cstdint>")
    print("")
    print("namespace orvanta::elementary {")
    print("")
    print("// A row of the asin table: asin(c + d) = head + tail + d Q(d).")
    print("struct AsinRow {")
    print("  double head;")
    print("  double tail;")
    print("  double q[8];")
    print("};")
    print("")
    print("\n".join(out))
    print("")
    print("}  // namespace orvanta::elementary")
    for name, err in report:
        print(f"{name}: max relative error of the approximation 2^{err:.1f}", file=sys.stderr)


if __name__ == "__main__":
    main()
