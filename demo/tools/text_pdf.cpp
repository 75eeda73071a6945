// mk-text-pdf TEXT PDF: turns a short manual written as UTF-8 text into a small PDF, so that the
// demo medium carries real manuals without a binary file in the source tree.
//
// The text: "# " starts the title (first line) or a chapter, "## " a section, "- " a list item;
// other lines run together into paragraphs, which a blank line ends. The PDF uses the standard
// Helvetica fonts with WinAnsiEncoding, which is code page 1252, so German text needs no
// embedded font. The output holds no date: the same text gives the same bytes.
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "text/cp1252.h"

namespace {

constexpr double page_width = 595;  // A4 in points
constexpr double page_height = 842;
constexpr double margin = 64;
constexpr double text_width = page_width - 2 * margin;

// Helvetica's advance widths (1/1000 em) for the printable ASCII characters.
constexpr std::array<int, 95> ascii_widths{
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // ' '../
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 0..?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // @..O
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // P.._
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // `..o
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};      // p..~

// Widths of a few code page 1252 letters beyond ASCII; the rest count as a digit's width.
int char_width(unsigned char c) {
  if (c >= 0x20 && c < 0x7F) return ascii_widths[c - 0x20];
  switch (c) {
    case 0xC4: return 667;  // Ä
    case 0xD6: return 778;  // Ö
    case 0xDC: return 722;  // Ü
    case 0xDF: return 611;  // ß
    case 0x96: return 556;  // en dash
    case 0x97: return 1000;  // em dash
    case 0x84: case 0x93: case 0x94: return 333;  // „ “ ”
    default: return 556;
  }
}

struct Style {
  const char* font;  // resource name
  double size;
  double width_factor;  // bold letters are a little wider
  double space_before;
};

constexpr Style body{"F1", 11, 1.0, 0};
constexpr Style chapter{"F2", 16, 1.1, 12};
constexpr Style section{"F2", 12.5, 1.1, 8};
constexpr Style title{"F2", 21, 1.1, 0};

double text_points(std::string_view s, const Style& style) {
  double units = 0;
  for (char c : s) units += char_width(static_cast<unsigned char>(c));
  return units / 1000 * style.size * style.width_factor;
}

// A PDF string literal: the delimiters escaped, every byte outside printable ASCII as octal.
std::string pdf_string(std::string_view s) {
  std::string out = "(";
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b > 0x7E) {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", b);
      out += octal;
    } else {
      out += c;
    }
  }
  return out + ")";
}

class Layout {
 public:
  // A block of text in one style, wrapped at the text width; indent for list items.
  void block(std::string_view text, const Style& style, double indent = 0,
             std::string_view bullet = {}) {
    const double line_height = style.size * 1.4;
    y_ -= style.space_before;
    bool first = true;
    for (const auto& line : wrap(text, style, text_width - indent)) {
      if (y_ - line_height < margin) new_page();
      y_ -= line_height;
      if (first && !bullet.empty()) put(bullet, style, margin + indent - 12);
      put(line, style, margin + indent);
      first = false;
    }
  }
  void gap(double points) { y_ -= points; }
  std::vector<std::string> finish() {
    footer();
    pages_.push_back(current_.str());
    return pages_;
  }

 private:
  std::vector<std::string> wrap(std::string_view text, const Style& style, double width) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream words{std::string(text)};
    for (std::string word; words >> word;) {
      const std::string candidate = line.empty() ? word : line + " " + word;
      if (!line.empty() && text_points(candidate, style) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
  }
  void put(std::string_view text, const Style& style, double x) {
    current_ << "BT /" << style.font << ' ' << style.size << " Tf " << x << ' ' << y_ << " Td "
             << pdf_string(text) << " Tj ET\n";
  }
  void footer() {
    const std::string number = "Seite " + std::to_string(pages_.size() + 1);
    const Style small{"F1", 9, 1.0, 0};
    const double saved = y_;
    y_ = margin / 2;
    put(number, small, (page_width - text_points(number, small)) / 2);
    y_ = saved;
  }
  void new_page() {
    footer();
    pages_.push_back(current_.str());
    current_.str({});
    y_ = page_height - margin;
  }

  std::vector<std::string> pages_;
  std::ostringstream current_;
  double y_ = page_height - margin;
};

struct Document {
  std::string title;
  std::vector<std::string> pages;
};

Document lay_out(std::string_view text) {
  Document doc;
  Layout layout;
  std::string paragraph;
  const auto flush = [&] {
    if (!paragraph.empty()) layout.block(paragraph, body);
    if (!paragraph.empty()) layout.gap(5);
    paragraph.clear();
  };
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("# ") && doc.title.empty()) {
      doc.title = line.substr(2);
      layout.block(doc.title, title);
      layout.gap(14);
    } else if (line.starts_with("# ") || line.starts_with("## ")) {
      flush();
      const bool is_chapter = line.starts_with("# ");
      layout.block(line.substr(is_chapter ? 2 : 3), is_chapter ? chapter : section);
      layout.gap(4);
    } else if (line.starts_with("- ")) {
      flush();
      layout.block(line.substr(2), body, 16, "\x95");
      layout.gap(2);
    } else if (line.find_first_not_of(' ') == std::string::npos) {
      flush();
    } else {
      paragraph += (paragraph.empty() ? "" : " ") + line;
    }
  }
  flush();
  doc.pages = layout.finish();
  return doc;
}

std::string pdf_file(const Document& doc) {
  std::vector<std::string> objects;  // object n is objects[n - 1]
  const std::size_t first_page = 6;
  std::string kids;
  for (std::size_t i = 0; i < doc.pages.size(); ++i)
    kids += std::to_string(first_page + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " +
                    std::to_string(doc.pages.size()) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica"
                    " /Encoding /WinAnsiEncoding >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold"
                    " /Encoding /WinAnsiEncoding >>");
  objects.push_back("<< /Title " + pdf_string(doc.title) + " /Producer (mk-text-pdf) >>");
  for (std::size_t i = 0; i < doc.pages.size(); ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842]"
                      " /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents " +
                      std::to_string(first_page + 2 * i + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(doc.pages[i].size()) + " >>\nstream\n" +
                      doc.pages[i] + "endstream");
  }
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t n = 1; n <= objects.size(); ++n) {
    offsets.push_back(out.size());
    out += std::to_string(n) + " 0 obj\n" + objects[n - 1] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const auto offset : offsets) {
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R /Info 5 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mk-text-pdf TEXT PDF\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot open\n";
    return 1;
  }
  const std::string utf8{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  bool lossless = true;
  const std::string text = mk::utf8_to_cp1252(utf8, &lossless);
  if (!lossless) {
    std::cerr << argv[1] << ": holds characters outside code page 1252\n";
    return 1;
  }
  const std::string pdf = pdf_file(lay_out(text));
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
  out.close();
  if (!out) {
    std::cerr << argv[2] << ": cannot write\n";
    return 1;
  }
  return 0;
}
