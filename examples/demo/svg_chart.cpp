/*
 * Renders attitude angles as an SVG grid with one row per tracked method and one column each for
 * yaw, pitch and roll. RenderAttitudeChart fixes the time span and the three angle ranges first,
 * so panels in a column can be compared directly, then has DrawFrame and AnglePath fill each
 * panel. Panel converts sample numbers and radians to pixels for the curves. Angle series are
 * interleaved as yaw, pitch, roll in radians. The result is returned as text and nothing is
 * written to disk here.
 */
#include "svg_chart.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>

namespace demo {

namespace {

constexpr double kPlotWidth = 300.0;   // px
constexpr double kPlotHeight = 90.0;   // px
constexpr double kLeft = 50.0;         // px, room for the angle labels
// Plot areas start at x = 50, 405 and 760, a step of 300 + 55.
constexpr double kColumnGap = 55.0;    // px
constexpr double kTop = 78.0;          // px, above the first row
constexpr double kRowPitch = 150.0;    // px from one row to the next
constexpr double kDegree = 180.0 / std::numbers::pi;
const char* const kAngleNames[3] = {"yaw", "pitch", "roll"};
// Taken by row number and repeated from the seventh row on.
const char* const kColours[] = {"#d62728", "#ff7f0e", "#2ca02c", "#1f77b4", "#9467bd", "#8c564b"};

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Enough for angle labels, because AxisRange yields multiples of 30 and the half-way ticks are
// then multiples of 15.
std::string Whole(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

// Needed for titles and labels, where a bare & or < would make the SVG malformed. Going character
// by character never escapes the & of an entity just added.
std::string Escape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// The half-range of a column's axis in degrees: the true (or else the first
// estimated) angles rounded up to 30 degrees, at most 180 (90 for pitch).
double AxisRange(const ChartInput& input, int angle) {
  const std::vector<double>& reference = input.truth.empty() ? input.rows.front().angles : input.truth;
  double largest = 0.0;
  // Starts at the wanted angle and steps over the other two; non-finite estimates must not decide
  // the scale.
  for (std::size_t i = static_cast<std::size_t>(angle); i < reference.size(); i += 3) {
    if (std::isfinite(reference[i])) largest = std::max(largest, std::fabs(reference[i]) * kDegree);
  }
  const double limit = angle == 1 ? 90.0 : 180.0;
  // A largest angle of 47 deg gives 60. The lower bound of 30 keeps a flat curve from producing a
  // zero range, by which Panel::Y divides.
  return std::clamp(std::ceil(largest / 30.0) * 30.0, 30.0, limit);
}

struct Panel {
  double x = 0.0, y = 0.0;  // top left of the plot area, px
  double range = 180.0;     // deg, the axis spans -range .. range
  double duration = 1.0;    // s along the x axis
  double samplePeriod = 0.01;

  double X(std::size_t i) const {
    // Places sample i at the end of its interval, so the last of n samples falls on the right edge
    // when duration is n periods.
    return x + kPlotWidth * (static_cast<double>(i + 1) * samplePeriod) / duration;
  }
  // SVG y grows downward, hence the 1 minus: with a range of 60, an angle of 30 deg lies 22.5 px
  // below the top and 0 deg in the middle at 45 px.
  double Y(double radians) const { return y + kPlotHeight * 0.5 * (1.0 - radians * kDegree / range); }
};

// One angle of a series as a path, thinned and broken at wraps.
std::string AnglePath(const std::vector<double>& angles, int angle, const Panel& panel, const char* colour,
                      double width) {
  const std::size_t count = angles.size() / 3;
  // Aims at about one point per pixel: 6400 samples give a stride of 21 and 305 points. Short
  // series keep every sample, and peaks between kept samples are not drawn.
  const std::size_t stride = std::max<std::size_t>(1, count / static_cast<std::size_t>(kPlotWidth));
  std::ostringstream d;
  double previous = 0.0;
  bool open = false;
  for (std::size_t i = 0; i < count; i += stride) {
    const double value = angles[3 * i + static_cast<std::size_t>(angle)];
    if (!std::isfinite(value)) {
      // Makes the next finite value start a new stroke instead of bridging the gap.
      open = false;
      continue;
    }
    // A step of more than 180 deg between drawn points counts as a wrap: from 179 to -179 the pen
    // is lifted, avoiding a vertical line across the plot.
    const bool wrapped = open && std::fabs(value - previous) > std::numbers::pi;
    d << (open && !wrapped ? " L" : " M") << Number(panel.X(i)) << ' ' << Number(panel.Y(value));
    previous = value;
    open = true;
  }
  return std::string("<path fill=\"none\" stroke=\"") + colour + "\" stroke-width=\"" + Number(width) +
         "\" stroke-linejoin=\"round\" d=\"" + d.str().substr(1) + "\"/>\n";
}

// The id must be unique in the document, because the caller clips its curves to this rectangle by
// that name. Clipping matters since the range comes from the truth and an estimate may drift
// beyond it.
void DrawFrame(std::ostringstream& svg, const Panel& panel, int id) {
  svg << "<clipPath id=\"c" << id << "\"><rect x=\"" << Number(panel.x) << "\" y=\"" << Number(panel.y)
      << "\" width=\"" << kPlotWidth << "\" height=\"" << kPlotHeight << "\"/></clipPath>\n";
  svg << "<rect x=\"" << Number(panel.x) << "\" y=\"" << Number(panel.y) << "\" width=\"" << kPlotWidth
      << "\" height=\"" << kPlotHeight << "\" fill=\"#fafafa\" stroke=\"#999\"/>\n";
  for (double tick : {-panel.range, -0.5 * panel.range, 0.0, 0.5 * panel.range, panel.range}) {
    const double y = panel.y + kPlotHeight * 0.5 * (1.0 - tick / panel.range);
    svg << "<line x1=\"" << Number(panel.x) << "\" y1=\"" << Number(y) << "\" x2=\"" << Number(panel.x + kPlotWidth)
        << "\" y2=\"" << Number(y) << "\" stroke=\"#e4e4e4\"/>"
        << "<text x=\"" << Number(panel.x - 4) << "\" y=\"" << Number(y + 3)
        << "\" text-anchor=\"end\" font-size=\"9\">" << Whole(tick)
        << "</text>\n";
  }
  // A 64 s recording is labelled every 10 s, one of 20 s every 2 s and one of 5 s every 0.5 s, the
  // last with a decimal.
  const double tickStep = panel.duration > 40.0 ? 10.0 : panel.duration > 8.0 ? 2.0 : 0.5;
  // The small margin keeps a final tick that rounding pushes just past the duration.
  for (double t = 0.0; t <= panel.duration + 1e-9; t += tickStep) {
    const double x = panel.x + kPlotWidth * t / panel.duration;
    svg << "<text x=\"" << Number(x) << "\" y=\"" << Number(panel.y + kPlotHeight + 11)
        << "\" text-anchor=\"middle\" font-size=\"9\">" << (tickStep < 1.0 ? Number(t) : Whole(t)) << "</text>\n";
  }
}

}  // namespace

std::string RenderAttitudeChart(const ChartInput& input) {
  std::ostringstream svg;
  // Without rows the result is an empty string, not an empty SVG; the code below reads the first
  // row unchecked.
  if (input.rows.empty()) return svg.str();
  const std::size_t count = input.rows.front().angles.size() / 3;
  // The first row sets the time span for all panels; at least one sample period keeps an empty
  // series from giving a zero divisor.
  const double duration = std::max(static_cast<double>(count) * input.samplePeriod, input.samplePeriod);
  const double width = kLeft + 3.0 * kPlotWidth + 2.0 * kColumnGap + 20.0;
  const double height = kTop + kRowPitch * static_cast<double>(input.rows.size()) - 20.0;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Number(width) << "\" height=\"" << Number(height)
      << "\" viewBox=\"0 0 " << Number(width) << ' ' << Number(height)
      << "\" font-family=\"sans-serif\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg << "<text x=\"10\" y=\"20\" font-size=\"15\" font-weight=\"bold\">" << Escape(input.title) << "</text>\n";
  svg << "<text x=\"10\" y=\"38\" font-size=\"11\">Angles in degrees against time in seconds"
      << (input.truth.empty() ? "" : "; thick grey: the true attitude") << ".</text>\n";
  double ranges[3];
  for (int a = 0; a < 3; ++a) {
    ranges[a] = AxisRange(input, a);
    svg << "<text x=\"" << Number(kLeft + a * (kPlotWidth + kColumnGap) + kPlotWidth / 2) << "\" y=\"58\""
        << " text-anchor=\"middle\" font-size=\"12\" font-weight=\"bold\">" << kAngleNames[a] << "</text>\n";
  }
  for (std::size_t r = 0; r < input.rows.size(); ++r) {
    const ChartRow& row = input.rows[r];
    const char* colour = kColours[r % (sizeof kColours / sizeof kColours[0])];
    const double y = kTop + kRowPitch * static_cast<double>(r) + 22.0;
    svg << "<text x=\"10\" y=\"" << Number(y - 8) << "\" font-size=\"12\" fill=\"" << colour << "\">"
        << Escape(row.label) << "</text>\n";
    for (int a = 0; a < 3; ++a) {
      const Panel panel{kLeft + a * (kPlotWidth + kColumnGap), y, ranges[a], duration, input.samplePeriod};
      // Numbers panels row by row: pitch in the third row is 3 * 2 + 1 = 7.
      const int id = static_cast<int>(3 * r) + a;
      DrawFrame(svg, panel, id);
      svg << "<g clip-path=\"url(#c" << id << ")\">\n";
      // Drawn before the estimate because SVG paints in document order, which leaves the thick
      // grey line underneath. Series of different length would not line up sample by sample, so
      // the truth is then left out.
      if (input.truth.size() == row.angles.size()) svg << AnglePath(input.truth, a, panel, "#bbbbbb", 3.0);
      svg << AnglePath(row.angles, a, panel, colour, 1.2) << "</g>\n";
    }
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace demo
