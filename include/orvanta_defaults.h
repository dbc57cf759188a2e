/*
 * orvanta_defaults.h - the default values of the Orvanta IMU library.
 *
 * Included by orvanta.h; the library itself takes its defaults from here too,
 * so callers and the library share one definition of each. Plain
 * preprocessor constants, valid in C and C++.
 */
#ifndef ORVANTA_DEFAULTS_H
#define ORVANTA_DEFAULTS_H

/* Standard gravity (m/s^2): the default gravity of the Mahony filter. */
#define ORVANTA_STANDARD_GRAVITY 9.80665

/* The default accelerometer-norm window of the adaptive gain, as fractions of
 * gravity: full gain within [inner low, inner high] x gravity, the lowest gain
 * at or beyond the outer fractions. Multiplied by gravity in double precision
 * (0.95 x 9.80665 = 9.316317499999998). */
#define ORVANTA_INNER_LOW_FRACTION 0.95
#define ORVANTA_INNER_HIGH_FRACTION 1.05
#define ORVANTA_OUTER_LOW_FRACTION 0.5
#define ORVANTA_OUTER_HIGH_FRACTION 1.5

/* The default bounds of the accelerometer scale factors accepted by a
 * six-position calibration (minScale, maxScale): a sensor whose gain is off by
 * more than 20 % is taken as a failed fit rather than a calibration. */
#define ORVANTA_DEFAULT_MIN_SCALE 0.8
#define ORVANTA_DEFAULT_MAX_SCALE 1.2

#endif /* ORVANTA_DEFAULTS_H */
