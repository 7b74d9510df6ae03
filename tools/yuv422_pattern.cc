// Writes a synthetic colour pattern as a binary PPM: colour bars, a hue
// sweep, a grey ramp and a grid, so that a loaded picture shows at a glance
// whether colours, byte order and the sub-image matrix came out right.
//
//   yuv422-pattern WIDTH HEIGHT OUT.ppm
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Rgb {
  unsigned char r, g, b;
};

Rgb hue(double h, double value) {
  const double x = h * 6.0;
  const int sector = static_cast<int>(x) % 6;
  const double f = x - std::floor(x);
  const double up = f * value, down = (1.0 - f) * value;
  double r = 0, g = 0, b = 0;
  switch (sector) {
    case 0: r = value; g = up; break;
    case 1: r = down; g = value; break;
    case 2: g = value; b = up; break;
    case 3: g = down; b = value; break;
    case 4: r = up; b = value; break;
    default: r = value; b = down; break;
  }
  return Rgb{static_cast<unsigned char>(r * 255.0 + 0.5), static_cast<unsigned char>(g * 255.0 + 0.5),
             static_cast<unsigned char>(b * 255.0 + 0.5)};
}

Rgb pattern_pixel(int x, int y, int width, int height) {
  static const Rgb bars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                              {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  if (x % 120 == 0 || y % 120 == 0)
    return Rgb{40, 40, 40};
  if (y < height / 3)
    return bars[x * 8 / width];
  if (y < 2 * height / 3) {
    const double fade = 1.0 - 0.6 * (y - height / 3) / (height / 3.0);
    return hue(static_cast<double>(x) / width, fade);
  }
  const unsigned char grey = static_cast<unsigned char>(x * 255 / (width > 1 ? width - 1 : 1));
  return Rgb{grey, grey, grey};
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s WIDTH HEIGHT OUT.ppm\n", argv[0]);
    return 2;
  }
  const int width = atoi(argv[1]);
  const int height = atoi(argv[2]);
  if (width <= 0 || height <= 0 || width > 65536 || height > 65536) {
    fprintf(stderr, "%s: width and height must be 1 to 65536\n", argv[0]);
    return 2;
  }
  FILE *out = fopen(argv[3], "wb");
  if (out == nullptr) {
    perror(argv[3]);
    return 1;
  }
  fprintf(out, "P6\n%d %d\n255\n", width, height);
  std::vector<Rgb> row(width);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      row[x] = pattern_pixel(x, y, width, height);
    fwrite(row.data(), sizeof(Rgb), row.size(), out);
  }
  if (fclose(out) != 0) {
    perror(argv[3]);
    return 1;
  }
  return 0;
}
