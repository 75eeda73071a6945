#!/usr/bin/perl
# Writes the program icon of MERAKON-Setup: the product logo, a yellow M on a navy tile, drawn here
# at 32 x 32 and 16 x 16 pixels (32-bit colour with alpha), so that no binary file is committed.
#   perl make_icon.pl OUTPUT.ico
use strict;
use warnings;

my $out = shift or die "usage: make_icon.pl OUTPUT.ico\n";

my @navy = (0, 0, 128);
my @edge = (40, 40, 170);
my @yellow = (255, 255, 0);

sub segment_distance {
  my ($px, $py, $ax, $ay, $bx, $by) = @_;
  my ($dx, $dy) = ($bx - $ax, $by - $ay);
  my $t = (($px - $ax) * $dx + ($py - $ay) * $dy) / ($dx * $dx + $dy * $dy);
  $t = 0 if $t < 0;
  $t = 1 if $t > 1;
  my ($cx, $cy) = ($ax + $t * $dx - $px, $ay + $t * $dy - $py);
  return sqrt($cx * $cx + $cy * $cy);
}

# Whether a point of the 32-unit design lies on the letter M (y grows downwards).
sub on_letter {
  my ($x, $y) = @_;
  return 1 if $y >= 6 && $y < 26 && (($x >= 6 && $x < 11) || ($x >= 21 && $x < 26));
  return 1 if $y < 26 && segment_distance($x, $y, 8.5, 7, 16, 19.5) < 2.6;
  return 1 if $y < 26 && segment_distance($x, $y, 23.5, 7, 16, 19.5) < 2.6;
  return 0;
}

# One image: the ICO's bitmap header, the colour rows bottom-up, the (empty) transparency mask.
sub image {
  my ($size) = @_;
  my $scale = 32 / $size;
  my $samples = 4;
  my @rows;
  for my $y (0 .. $size - 1) {
    my $row = '';
    for my $x (0 .. $size - 1) {
      my $border = ($x == 0 || $y == 0 || $x == $size - 1 || $y == $size - 1);
      my @base = $border ? @edge : @navy;
      my $hits = 0;
      for my $sy (0 .. $samples - 1) {
        for my $sx (0 .. $samples - 1) {
          $hits += on_letter(($x + ($sx + 0.5) / $samples) * $scale,
                             ($y + ($sy + 0.5) / $samples) * $scale);
        }
      }
      my $cover = $hits / ($samples * $samples);
      my @c = map { int($base[$_] + ($yellow[$_] - $base[$_]) * $cover + 0.5) } 0 .. 2;
      $row .= pack('CCCC', $c[2], $c[1], $c[0], 255);
    }
    unshift @rows, $row;
  }
  my $mask_row = "\0" x (int(($size + 31) / 32) * 4);
  my $pixels = join('', @rows);
  my $header = pack('VllvvVVllVV', 40, $size, 2 * $size, 1, 32, 0, length($pixels), 0, 0, 0, 0);
  return $header . $pixels . ($mask_row x $size);
}

my @sizes = (32, 16);
my @images = map { image($_) } @sizes;
my $offset = 6 + 16 * @sizes;
my $directory = pack('vvv', 0, 1, scalar @sizes);
for my $i (0 .. $#sizes) {
  $directory .= pack('CCCCvvVV', $sizes[$i], $sizes[$i], 0, 0, 1, 32, length($images[$i]), $offset);
  $offset += length($images[$i]);
}

open(my $fh, '>:raw', $out) or die "make_icon.pl: cannot write $out: $!\n";
print $fh $directory, @images;
close($fh) or die "make_icon.pl: cannot write $out: $!\n";
