/*
 * Checks SVG handling in three layers, from the text of a path's data up to finished pixels. Path
 * strings go through parse_path_data and come back as verbs and points, whole documents go through
 * parse and come back as styled shapes with a size, and render turns such a document into coverage
 * values. The rendering tests mostly go through draw, which builds a document around a fragment,
 * then read single pixels with at or sum the covered area with total. Expected areas come from
 * plain geometry, so they hold for any rasteriser that is accurate enough. The tests share no
 * state and can run in any order.
 */
#include "raster/svg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace lumarind::svg {
namespace {

using V = Verb;

// One input with its full expected outcome. The points form one flat list that the verbs consume
// in order: Move and Line take one, Quad two, Cubic three and Close none.
struct PathCase {
  const char* data;
  std::vector<Verb> verbs;
  std::vector<Point> points;
  // False when parsing stopped at an error. Empty or blank data counts as complete, with no verbs
  // at all.
  bool complete;
};

TEST(SvgPathData, Grammar) {
  // Expected points are absolute even for lowercase commands. For S and T the first control point
  // is the mirror image of the last one: in the first S case (2,2) mirrored about (3,3) gives
  // (4,4), and in the T case (1,1) about (2,0) gives (3,-1), which mirrored about (4,0) gives
  // (5,1). A drawing command straight after Z gets a Move to the subpath's start inserted before
  // it.
  const PathCase cases[] = {
      // Numbers that run together.
      {"M.5.5L1e-2 2", {V::Move, V::Line}, {{.5, .5}, {0.01, 2}}, true},
      {"M-.5-.5+1E1,2.", {V::Move, V::Line}, {{-.5, -.5}, {10, 2}}, true},
      {"M1 2", {V::Move}, {{1, 2}}, true},
      // Implicit repeats: after a moveto they are linetos, relative after m.
      {"M1 2 3 4 5 6", {V::Move, V::Line, V::Line}, {{1, 2}, {3, 4}, {5, 6}}, true},
      {"m1 2 3 4 1 1", {V::Move, V::Line, V::Line}, {{1, 2}, {4, 6}, {5, 7}}, true},
      {"M0 0h10v5H2V1z",
       {V::Move, V::Line, V::Line, V::Line, V::Line, V::Close},
       {{0, 0}, {10, 0}, {10, 5}, {2, 5}, {2, 1}},
       true},
      {"M0 0l1 1 2 2h1 1v-1-1",
       {V::Move, V::Line, V::Line, V::Line, V::Line, V::Line, V::Line},
       {{0, 0}, {1, 1}, {3, 3}, {4, 3}, {5, 3}, {5, 2}, {5, 1}},
       true},
      // After a closepath the current point is the subpath's start.
      {"M2 2 9 9Zm1 1l1 1",
       {V::Move, V::Line, V::Close, V::Move, V::Line},
       {{2, 2}, {9, 9}, {3, 3}, {4, 4}},
       true},
      {"M2 2 9 9ZL5 5",
       {V::Move, V::Line, V::Close, V::Move, V::Line},
       {{2, 2}, {9, 9}, {2, 2}, {5, 5}},
       true},
      // Smooth curves reflect the previous control point, or use the current
      // point after a command of another kind.
      {"M0 0C1 1 2 2 3 3S5 5 6 6",
       {V::Move, V::Cubic, V::Cubic},
       {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}},
       true},
      {"M0 0L1 0s1 1 2 0",
       {V::Move, V::Line, V::Cubic},
       {{0, 0}, {1, 0}, {1, 0}, {2, 1}, {3, 0}},
       true},
      {"M0 0Q1 1 2 0T4 0t2 0",
       {V::Move, V::Quad, V::Quad, V::Quad},
       {{0, 0}, {1, 1}, {2, 0}, {3, -1}, {4, 0}, {5, 1}, {6, 0}},
       true},
      {"M0 0c1 1 2 2 3 3", {V::Move, V::Cubic}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, true},
      {"M1 1q1 1 2 0", {V::Move, V::Quad}, {{1, 1}, {2, 2}, {3, 1}}, true},
      // Arcs: zero radius is a line, equal end points draw nothing.
      {"M0 0A0 5 0 0 1 10 0", {V::Move, V::Line}, {{0, 0}, {10, 0}}, true},
      {"M3 3a5 5 0 1 1 0 0", {V::Move}, {{3, 3}}, true},
      // Errors keep everything before the faulty segment.
      {"M0 0L10 10 20", {V::Move, V::Line}, {{0, 0}, {10, 10}}, false},
      {"M0 0L10 10e", {V::Move, V::Line}, {{0, 0}, {10, 10}}, false},
      {"M1 2z3 4", {V::Move, V::Close}, {{1, 2}}, false},
      {"L1 1", {}, {}, false},
      {"M0 0a5 5 0 2 1 10 0", {V::Move}, {{0, 0}}, false},
      {"M0 0 X", {V::Move}, {{0, 0}}, false},
      {"M0 0 1e999 0", {V::Move}, {{0, 0}}, false},
      {"", {}, {}, true},
      {"  \n", {}, {}, true},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.data);
    const PathParse parsed = parse_path_data(c.data);
    EXPECT_EQ(parsed.complete, c.complete);
    EXPECT_EQ(parsed.path.verbs, c.verbs);
    // The sizes must agree before the loop indexes both lists. A mismatch ends the whole test, so
    // later cases are then not run.
    ASSERT_EQ(parsed.path.points.size(), c.points.size());
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_NEAR(parsed.path.points[i].x, c.points[i].x, 1e-12) << i;
      EXPECT_NEAR(parsed.path.points[i].y, c.points[i].y, 1e-12) << i;
    }
  }
}

// Arcs become cubics; the end points of the pieces lie on the ellipse.
TEST(SvgPathData, ArcFlagsPickTheEllipseAndDirection) {
  struct ArcCase {
    const char* data;
    Point through;  // end of the first of two half-circle pieces
  };
  // In most cases the chord of 10 is the diameter of a radius 5 circle centred on (5,0). Both arcs
  // are then half circles, so the large-arc flag changes nothing and the sweep flag alone picks
  // the side. A flag is a single character, so "0110 0" reads as 0, 1, 10, 0. Radius 1 cannot span
  // the chord and grows to 5.
  const ArcCase cases[] = {
      // Flags written without separators; sweep 0 runs through +y.
      {"M0 0a5 5 0 0010 0", {5, 5}},
      {"M0 0a5 5 0 0110 0", {5, -5}},
      {"M0 0A5,5,0,1,0,10,0", {5, 5}},
      {"M0,0a5 5 0 1 1 10 0", {5, -5}},
      // Radii too small are scaled up until the arc fits.
      {"M0 0A1 1 0 0 1 10 0", {5, -5}},
      // Rotation does not matter for a circle.
      {"M0 0a5 5 45 0 0 10 0", {5, 5}},
  };
  for (const ArcCase& c : cases) {
    SCOPED_TRACE(c.data);
    const PathParse parsed = parse_path_data(c.data);
    ASSERT_TRUE(parsed.complete);
    // Fixes the layout used below: point 0 is the Move, points 1 to 3 belong to the first cubic
    // and 4 to 6 to the second.
    ASSERT_EQ(parsed.path.verbs, (std::vector<Verb>{V::Move, V::Cubic, V::Cubic}));
    EXPECT_NEAR(parsed.path.points[3].x, c.through.x, 1e-9);
    EXPECT_NEAR(parsed.path.points[3].y, c.through.y, 1e-9);
    // Compared exactly: the last piece must end on the coordinates as written, not on a value
    // recomputed through angles, or the following segment would start slightly off.
    EXPECT_EQ(parsed.path.points[6], (Point{10, 0}));
  }
  // Large-arc flag on a circle of radius 10 through two points 10 apart.
  for (const bool large : {false, true}) {
    // Sweep stays 1, so both arcs bulge towards negative y and only their size differs.
    const std::string d = std::string("M0 0A10 10 0 ") + (large ? "1" : "0") + " 1 10 0";
    const PathParse parsed = parse_path_data(d);
    ASSERT_TRUE(parsed.complete);
    // Control points are included in the minimum. A cubic lies within the hull of its points, so
    // this value is at or beyond the curve's own extreme, and the bounds below leave room for
    // that.
    double min_y = 0;
    for (const Point& p : parsed.path.points) min_y = std::min(min_y, p.y);
    // The short arc bulges 10 - sqrt(75) = 1.34; the long one nearly 2 r.
    if (large) {
      // The long arc reaches 10 + sqrt(75) = 18.66 above the chord.
      EXPECT_LT(min_y, -15);
    } else {
      EXPECT_GT(min_y, -2);
    }
  }
}

struct SizeCase {
  const char* document;
  double width, height;
};

TEST(SvgParse, DocumentSize) {
  // Explicit lengths win over the viewBox. A missing side follows from the viewBox's proportions:
  // width 48 with a 24 by 12 box gives 48 * 12 / 24 = 24. Percentages count as missing. Units
  // convert at 96 pixels per inch, so 12pt is 12 * 96 / 72 = 16.
  const SizeCase cases[] = {
      {"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 30 20'/>", 30, 20},
      {"<svg viewBox='0,0,1634.4,1748.1'></svg>", 1634.4, 1748.1},
      {"<svg width='48' height='24px' viewBox='0 0 24 24'/>", 48, 24},
      {"<svg width='48' viewBox='0 0 24 12'/>", 48, 24},
      {"<svg height='10' viewBox='0 0 24 12'/>", 20, 10},
      {"<svg width='100%' height='100%' viewBox='0 0 16 8'/>", 16, 8},
      {"<svg width='12pt' height='1in'/>", 16, 96},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.document);
    const ParseResult parsed = parse(c.document);
    // Stops before the document is dereferenced, and prints the parser's own message.
    ASSERT_TRUE(parsed.document) << parsed.error;
    EXPECT_DOUBLE_EQ(parsed.document->width, c.width);
    EXPECT_DOUBLE_EQ(parsed.document->height, c.height);
  }
}

TEST(SvgParse, MalformedDocumentsFail) {
  // Covers absent, unclosed, mismatched and repeated roots, text outside the root, broken
  // attributes and sizes that are not positive. &#xD800; is a surrogate, which XML does not allow
  // as a character.
  const char* cases[] = {
      "",
      "   ",
      "<svg viewBox='0 0 1 1'>",
      "<svg viewBox='0 0 1 1'><path></svg>",
      "<g/>",
      "<svg viewBox='0 0 1 1'/><svg/>",
      "<svg viewBox='0 0 1 1' a='1' a='2'/>",
      "<svg viewBox='0 0 1 1' a=1/>",
      "<svg viewBox='0 0 1 1' a='&bogus;'/>",
      "<svg viewBox='0 0 1 1' a='&#xD800;'/>",
      "<svg viewBox='0 0 1 1' a='<'/>",
      "<svg viewBox='0 0 1 1'><!-- never closed </svg>",
      "<svg width='0' height='5'/>",
      "<svg viewBox='0 0 -4 4' width='-1'/>",
      "text<svg viewBox='0 0 1 1'/>",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    const ParseResult parsed = parse(c);
    EXPECT_FALSE(parsed.document);
    // A failure must explain itself, since other tests print this string when a parse goes wrong.
    EXPECT_FALSE(parsed.error.empty());
  }
  // A thousand open groups and no end tags: the parser has to return a failure at this depth
  // instead of exhausting the stack.
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "<g>";
  EXPECT_FALSE(parse("<svg viewBox='0 0 1 1'>" + deep).document);
}

TEST(SvgParse, XmlFurnitureIsAccepted) {
  // The quoted "]>" inside the DOCTYPE must not end it early, so the scan has to respect quotes.
  // In the CDATA block the unescaped ">" is plain text, and the rule before ".a" must not stop
  // ".a" from being read.
  const ParseResult parsed = parse(
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- a comment -->\n"
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\" [ <!ENTITY e \"]>\"> ]>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
      "<title>T &amp; &#x41;&#66;</title><?pi data?>"
      "<style><![CDATA[ .a > b {} .a { fill: red } ]]></style>"
      "<path class='a' fill='none' d='M0 0H10V10z'/>"
      "</svg>\n<!-- trailing -->\n");
  ASSERT_TRUE(parsed.document) << parsed.error;
  ASSERT_EQ(parsed.document->shapes.size(), 1u);
  EXPECT_TRUE(parsed.document->shapes[0].fill);  // the class rule beats the attribute
}

// Cascade and inheritance of the painted properties.
TEST(SvgParse, StyleCascade) {
  // Attributes yield to stylesheet rules, and rules yield to the style attribute. The @media block
  // and the "g path" rule have no effect here: the path inside the group stays unfilled and the
  // strokes survive.
  const ParseResult parsed = parse(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"
      fill="none" stroke="white" stroke-width="1.65" stroke-linecap="round" stroke-linejoin="round">
    <style>
      /* comment */ path.thick, #named { stroke-width: 3 }
      .plain { stroke: none; fill: #fff } .x.y { fill-rule: evenodd }
      @media print { path { stroke: none } }
      g path { fill: black }
    </style>
    <path d="M0 0H1"/>
    <path class="thick" d="M0 0H1"/>
    <path id="named" style="stroke-width: 5; stroke-linecap: square" d="M0 0H1"/>
    <path class="plain" stroke="red" d="M0 0H1"/>
    <g stroke-width="2" stroke-linejoin="bevel"><path class="x y" stroke-width="inherit" d="M0 0H1"/></g>
    <path style="stroke-width: 7 !important" class="thick" stroke-width="9" d="M0 0H1"/>
    <path stroke-width="-1" stroke-linecap="bogus" d="M0 0H1"/>
    <path display="none" d="M0 0H1"/>
    <g display="none"><path d="M0 0H1"/></g>
    <defs><path d="M0 0H1"/></defs>
    <path fill="none" stroke="none" d="M0 0H1"/>
  </svg>)");
  ASSERT_TRUE(parsed.document) << parsed.error;
  const auto& shapes = parsed.document->shapes;
  // Eleven paths go in. The two under display="none", the one in defs and the one with neither
  // fill nor stroke leave no shape.
  ASSERT_EQ(shapes.size(), 7u);
  // Fill and stroke only say whether the shape is painted that way; colours are not compared.
  struct Expected {
    bool fill, stroke;
    double width;
    LineCap cap;
    LineJoin join;
    FillRule rule;
  };
  // In document order. Row 4 takes width 2 through "inherit" and its bevel from the group. Row 5
  // has 9 as attribute, 3 from the rule and 7 inline, so 7 wins. In row 6 the negative width and
  // unknown cap are dropped, which leaves the root's 1.65 and round.
  const Expected expected[] = {
      {false, true, 1.65, LineCap::Round, LineJoin::Round, FillRule::NonZero},
      {false, true, 3, LineCap::Round, LineJoin::Round, FillRule::NonZero},
      {false, true, 5, LineCap::Square, LineJoin::Round, FillRule::NonZero},
      {true, false, 1.65, LineCap::Round, LineJoin::Round, FillRule::NonZero},
      {false, true, 2, LineCap::Round, LineJoin::Bevel, FillRule::EvenOdd},
      {false, true, 7, LineCap::Round, LineJoin::Round, FillRule::NonZero},
      {false, true, 1.65, LineCap::Round, LineJoin::Round, FillRule::NonZero},
  };
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shapes[i].fill, expected[i].fill);
    EXPECT_EQ(shapes[i].stroke, expected[i].stroke);
    EXPECT_DOUBLE_EQ(shapes[i].stroke_width, expected[i].width);
    EXPECT_EQ(shapes[i].line_cap, expected[i].cap);
    EXPECT_EQ(shapes[i].line_join, expected[i].join);
    EXPECT_EQ(shapes[i].fill_rule, expected[i].rule);
  }
}

// Renders a fragment at one pixel per user unit, so coordinates in the body can be read as pixel
// edges. Without root attributes the SVG defaults apply: shapes are filled and not stroked.
AlphaImage draw(const std::string& body, std::size_t side,
                const std::string& root_attributes = "") {
  const std::string document = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 " +
                               std::to_string(side) + " " + std::to_string(side) + "' " +
                               root_attributes + ">" + body + "</svg>";
  const ParseResult parsed = parse(document);
  // An EXPECT, because ASSERT macros cannot be used in a function that returns a value. The early
  // return below then keeps the missing document from being dereferenced.
  EXPECT_TRUE(parsed.document) << parsed.error;
  if (!parsed.document) return {};
  return render(*parsed.document, Transform{}, side, side);
}

// Rows are stored top to bottom without padding. Nothing checks the range, so x and y must lie
// inside the image.
int at(const AlphaImage& image, std::size_t x, std::size_t y) {
  return image.alpha[y * image.width + x];
}

// Painted area in pixels, with a fully covered pixel counting as 1. The 0.0 start value makes the
// sum run in double.
double total(const AlphaImage& image) {
  return std::accumulate(image.alpha.begin(), image.alpha.end(), 0.0) / 255.0;
}

TEST(SvgRender, FillCoverage) {
  // Pixel-aligned square: exact interior, nothing outside.
  const AlphaImage square = draw("<path d='M2 2H6V6H2Z'/>", 8);
  for (std::size_t y = 0; y < 8; ++y) {
    for (std::size_t x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
      EXPECT_EQ(at(square, x, y), inside ? 255 : 0) << x << "," << y;
    }
  }
  // Half-covered edge pixels.
  const AlphaImage half = draw("<path d='M1.5 0H4V4H1.5Z'/>", 4);
  EXPECT_EQ(at(half, 0, 1), 0);
  // Half of 255 is 127.5, which rounds up.
  EXPECT_EQ(at(half, 1, 1), 128);
  EXPECT_EQ(at(half, 2, 1), 255);
  // A circle covers its area; the centre is solid, the corners empty.
  const AlphaImage disc = draw("<circle cx='10' cy='10' r='6'/>", 20);
  EXPECT_NEAR(total(disc), std::acos(-1.0) * 36, 0.3);
  EXPECT_EQ(at(disc, 10, 10), 255);
  // The corner of this pixel nearest the centre is (5,5), at distance 7.07, beyond the radius of
  // 6.
  EXPECT_EQ(at(disc, 4, 4), 0);
  // An unclosed subpath is filled as if closed; off-image parts are clipped.
  const AlphaImage triangle = draw("<path d='M-10 -10L18 -10 -10 18'/>", 8);
  // All three corners lie outside the image. The slanted edge is x + y = 8, so the first pixel is
  // well inside and the last one well outside.
  EXPECT_EQ(at(triangle, 0, 0), 255);
  EXPECT_EQ(at(triangle, 7, 7), 0);
}

TEST(SvgRender, FillRules) {
  const char* outer = "M0 0H10V10H0Z";
  struct RuleCase {
    const char* inner;
    const char* rule;
    int centre;
  };
  const RuleCase cases[] = {
      {"M3 3H7V7H3Z", "nonzero", 255},  // same direction: winding 2
      {"M3 3H7V7H3Z", "evenodd", 0},
      {"M3 3V7H7V3Z", "nonzero", 0},  // opposite direction: winding 0
      {"M3 3V7H7V3Z", "evenodd", 0},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(std::string(c.inner) + " " + c.rule);
    // Both squares share one path, because windings only add up within a path; as two elements
    // each would be filled by itself.
    const AlphaImage image =
        draw(std::string("<path fill-rule='") + c.rule + "' d='" + outer + c.inner + "'/>", 10);
    EXPECT_EQ(at(image, 5, 5), c.centre);
    // This pixel lies in the outer square alone, so its winding is 1 or -1 and both rules fill it.
    EXPECT_EQ(at(image, 1, 1), 255);
  }
}

TEST(SvgRender, StrokeCapsAndJoins) {
  // The stroke spans y 7 to 9, which is exactly rows 7 and 8, and x 4 to 12.
  const std::string line = "<path fill='none' stroke='#000' stroke-width='2' d='M4 8H12'";
  const AlphaImage butt = draw(line + "/>", 16);
  const AlphaImage round = draw(line + " stroke-linecap='round'/>", 16);
  const AlphaImage square = draw(line + " stroke-linecap='square'/>", 16);
  for (const AlphaImage* image : {&butt, &round, &square}) {
    EXPECT_EQ(at(*image, 8, 7), 255);
    EXPECT_EQ(at(*image, 8, 8), 255);
    EXPECT_EQ(at(*image, 8, 6), 0);
    EXPECT_EQ(at(*image, 8, 9), 0);
  }
  // Column 12 is the first past the line's end, so only a cap can reach it.
  EXPECT_EQ(at(butt, 12, 7), 0);
  EXPECT_EQ(at(square, 12, 7), 255);
  // The round cap covers a quarter disc of radius 1 here, about 0.79 of the pixel or 200 of 255.
  EXPECT_GT(at(round, 12, 7), 100);
  EXPECT_LT(at(round, 12, 7), 255);
  // Butt is 8 x 2 = 16. Square caps add one unit at each end, 10 x 2 = 20, and round caps add two
  // half discs of radius 1, together pi.
  EXPECT_NEAR(total(butt), 16, 1e-9);
  EXPECT_NEAR(total(square), 20, 1e-9);
  EXPECT_NEAR(total(round), 16 + std::acos(-1.0), 0.1);

  // A zero-length subpath with round caps is a dot of the stroke's diameter.
  const AlphaImage dot =
      draw("<path stroke='#000' stroke-width='4' stroke-linecap='round' d='M8 8h0'/>", 16);
  EXPECT_NEAR(total(dot), std::acos(-1.0) * 4, 0.1);
  EXPECT_EQ(at(dot, 8, 8), 255);
  // With butt caps, the default, a stroke without length has no area.
  EXPECT_EQ(at(draw("<path stroke='#000' stroke-width='4' d='M8 8h0'/>", 16), 8, 8), 0);

  // Right-angle corner: miter fills the outer corner square, bevel half of
  // it, round a quarter disc.
  const std::string corner =
      "<path fill='none' stroke='#000' stroke-width='4' d='M2 10H10V18' stroke-linejoin='";
  // The arms are x 2 to 10, y 8 to 12 and x 8 to 12, y 10 to 18. Neither covers the square from
  // (10,8) to (12,10), which is the part each join fills differently. A right angle has a miter
  // ratio of 1.41, below SVG's default limit of 4.
  const double miter = total(draw(corner + "miter'/>", 20));
  const double bevel = total(draw(corner + "bevel'/>", 20));
  const double rounded = total(draw(corner + "round'/>", 20));
  // Butt-capped arms of 8 x 4 overlap in 2 x 2: 60; the joins add the rest.
  EXPECT_NEAR(miter, 60 + 4, 0.01);
  EXPECT_NEAR(bevel, 60 + 2, 0.01);
  EXPECT_NEAR(rounded, 60 + std::acos(-1.0), 0.05);
  // Too sharp for the miter limit: the join falls back to a bevel.
  const std::string sharp = "<path fill='none' stroke='#000' stroke-width='2' d='M2 2L18 4 2 6'";
  // Half the angle at the tip is atan(2 / 16) = 7.1 degrees, a miter ratio of about 8.1, so a
  // limit of 1 refuses the miter and 50 allows it. The point would reach x = 26 but is cut off at
  // 20, which still leaves about 3 pixels of difference.
  EXPECT_LT(total(draw(sharp + " stroke-miterlimit='1'/>", 20)),
            total(draw(sharp + " stroke-miterlimit='50'/>", 20)) - 1);
}

TEST(SvgRender, TransformsAndViewBox) {
  const AlphaImage moved = draw("<g transform='translate(3 2)'><path d='M0 0H2V2H0Z'/></g>", 8);
  EXPECT_EQ(at(moved, 3, 2), 255);
  EXPECT_EQ(at(moved, 4, 3), 255);
  EXPECT_EQ(at(moved, 0, 0), 0);
  EXPECT_NEAR(total(moved), 4, 1e-9);
  const AlphaImage scaled =
      draw("<rect transform='scale(2) rotate(90 2 2)' width='4' height='1'/>", 8);
  // The rotation applies first and turns the rect into x 3 to 4, y 0 to 4; the scale then makes it
  // x 6 to 8, y 0 to 8, an area of 16. In the opposite order it would end at x = 4 and miss the
  // pixel checked next.
  EXPECT_NEAR(total(scaled), 16, 1e-6);
  EXPECT_EQ(at(scaled, 7, 0), 255);

  // The renderer's transform: scale 2 and a translation.
  const ParseResult parsed =
      parse("<svg viewBox='10 10 4 4'><rect x='10' y='10' width='2' height='2'/></svg>");
  ASSERT_TRUE(parsed.document);
  // The viewBox origin is subtracted before this transform. The rect therefore starts at (0,0),
  // and x' = 2x + 1, y' = 2y put it at x 1 to 5, y 0 to 4.
  const AlphaImage image = render(*parsed.document, Transform{2, 0, 0, 2, 1, 0}, 10, 10);
  EXPECT_EQ(at(image, 1, 0), 255);
  EXPECT_EQ(at(image, 4, 3), 255);
  EXPECT_EQ(at(image, 5, 3), 0);
  EXPECT_NEAR(total(image), 16, 1e-9);
}

// Nothing a document says may crash the renderer or make it run away.
TEST(SvgRender, HostileInputStaysBounded) {
  // Numbers near or past the range of double, collapsed or unparsable transforms, and shapes with
  // unusable sizes. Since draw expects a document, none of these may make the parse fail as a
  // whole.
  const char* bodies[] = {
      "<path d='M0 0L1e300 1e300 -1e300 5Z'/>",
      "<path stroke='#000' stroke-width='1e300' d='M0 0L5 5'/>",
      "<path stroke='#000' stroke-width='1e-300' stroke-linecap='round' d='M0 0L5 5'/>",
      "<path d='M0 0A1e308 1e308 0 1 1 5 5'/>",
      "<path d='M0 0A1e-300 1e-300 1e300 1 1 5 5'/>",
      "<path d='M0 0C1e308 -1e308 -1e308 1e308 8 8'/>",
      "<path stroke='#000' stroke-miterlimit='1e300' d='M0 0L8 0 0 1e-300'/>",
      "<g transform='scale(1e300)'><path d='M0 0H1V1Z'/></g>",
      "<g transform='scale(0)'><path stroke='#000' d='M0 0H1V1Z'/></g>",
      "<g transform='matrix(1 2 3'><path d='M0 0H1V1Z'/></g>",
      "<rect width='1e309' height='5'/><circle r='-5'/><ellipse rx='5'/><polygon points='1 2 3'/>",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    const AlphaImage image = draw(body, 16);
    // Only the buffer size, 16 x 16, is checked; what gets painted is left open.
    EXPECT_EQ(image.alpha.size(), 256u);
  }
  const ParseResult parsed = parse("<svg viewBox='0 0 1 1'/>");
  ASSERT_TRUE(parsed.document);
  // One pixel over the limit on a single side is enough to get an empty image, however small the
  // other side is.
  EXPECT_TRUE(render(*parsed.document, {}, max_render_side + 1, 1).alpha.empty());
}

}  // namespace
}  // namespace lumarind::svg
