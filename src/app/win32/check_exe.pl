#!/usr/bin/perl
# Checks a built MERAKON-Setup.exe (i686 or x86_64) from its bytes:
#   - its application manifest (resource type 24, number 1) is the one of the source tree, byte
#     for byte, and says asInvoker, Windows 7 to 11 and per-monitor DPI awareness;
#   - it imports from the system's DLLs only.
# Usage: check_exe.pl PROGRAM.exe MANIFEST. Exit status 0 when everything holds; otherwise each
# fault on a line of its own and exit status 1.
use strict;
use warnings;

my ($exe, $manifest_file) = @ARGV;
die "usage: check_exe.pl PROGRAM.exe MANIFEST\n" unless defined $manifest_file;

sub slurp {
  my ($path) = @_;
  open(my $in, '<:raw', $path) or die "check_exe: $path: $!\n";
  local $/;
  my $bytes = <$in>;
  close $in;
  return $bytes;
}

my $image = slurp($exe);
my $expected = slurp($manifest_file);
my @faults;

sub need {
  my ($offset, $length, $what) = @_;
  die "check_exe: $exe: cut short in $what\n" if $offset < 0 || $offset + $length > length $image;
}
sub u16 { my ($at, $what) = @_; need($at, 2, $what); return unpack('v', substr($image, $at, 2)); }
sub u32 { my ($at, $what) = @_; need($at, 4, $what); return unpack('V', substr($image, $at, 4)); }

# ---- headers and sections ------------------------------------------------------------------------

die "check_exe: $exe: not a Windows program\n" unless substr($image, 0, 2) eq 'MZ';
my $pe = u32(0x3C, 'the DOS header');
need($pe, 24, 'the PE header');
die "check_exe: $exe: no PE signature\n" unless substr($image, $pe, 4) eq "PE\0\0";
my $section_count = u16($pe + 6, 'the file header');
my $optional = $pe + 24;
my $optional_size = u16($pe + 20, 'the file header');
my $magic = u16($optional, 'the optional header');
my $directories = $optional + ($magic == 0x20B ? 112 : 96);

my @sections;
for my $i (0 .. $section_count - 1) {
  my $at = $optional + $optional_size + 40 * $i;
  push @sections, { rva => u32($at + 12, 'a section'), size => u32($at + 8, 'a section'),
                    raw => u32($at + 20, 'a section'), raw_size => u32($at + 16, 'a section') };
}

sub file_offset {
  my ($rva) = @_;
  for my $s (@sections) {
    my $size = $s->{size} > $s->{raw_size} ? $s->{size} : $s->{raw_size};
    return $s->{raw} + $rva - $s->{rva} if $rva >= $s->{rva} && $rva < $s->{rva} + $size;
  }
  die sprintf("check_exe: %s: address 0x%x lies in no section\n", $exe, $rva);
}

sub directory {
  my ($index) = @_;
  return (u32($directories + 8 * $index, 'the data directories'),
          u32($directories + 8 * $index + 4, 'the data directories'));
}

# ---- the manifest resource ------------------------------------------------------------------------

my ($resource_rva) = directory(2);
my $resources = $resource_rva ? file_offset($resource_rva) : undef;

# The entry with the given number in a resource directory: the offset of what it points to
# (relative to the resources' start) and whether that is a directory.
sub resource_entry {
  my ($directory, $id) = @_;
  my $named = u16($resources + $directory + 12, 'a resource directory');
  my $numbered = u16($resources + $directory + 14, 'a resource directory');
  for my $i (0 .. $named + $numbered - 1) {
    my $entry = $resources + $directory + 16 + 8 * $i;
    my $name = u32($entry, 'a resource entry');
    next if defined $id && ($name & 0x80000000 || $name != $id);
    my $target = u32($entry + 4, 'a resource entry');
    return ($target & 0x7FFFFFFF, ($target & 0x80000000) != 0);
  }
  return;
}

my $manifest;
if (defined $resources) {
  my ($names) = resource_entry(0, 24);
  my ($languages) = defined $names ? resource_entry($names, 1) : ();
  my ($data, $data_is_dir) = defined $languages ? resource_entry($languages, undef) : ();
  if (defined $data && !$data_is_dir) {
    my $rva = u32($resources + $data, 'a resource data entry');
    my $size = u32($resources + $data + 4, 'a resource data entry');
    my $at = file_offset($rva);
    need($at, $size, 'the manifest');
    $manifest = substr($image, $at, $size);
  }
}

if (!defined $manifest) {
  push @faults, 'no manifest resource (type 24, number 1)';
} else {
  push @faults, 'the manifest resource differs from ' . $manifest_file if $manifest ne $expected;
  my %wanted = (
    'requestedExecutionLevel asInvoker' => qr/<requestedExecutionLevel\s+level="asInvoker"/,
    'Windows 7' => qr/<supportedOS\s+Id="\{35138b9a-5d96-4fbd-8e2d-a2440225f93a\}"/,
    'Windows 8' => qr/<supportedOS\s+Id="\{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38\}"/,
    'Windows 8.1' => qr/<supportedOS\s+Id="\{1f676c76-80e1-4239-95bb-83d0f6d0da78\}"/,
    'Windows 10 and 11' => qr/<supportedOS\s+Id="\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}"/,
    'dpiAware true/pm' => qr{<dpiAware\s[^>]*>true/pm</dpiAware>},
    'dpiAwareness PerMonitorV2,PerMonitor' =>
        qr{<dpiAwareness\s[^>]*>PerMonitorV2,PerMonitor</dpiAwareness>},
  );
  for my $what (sort keys %wanted) {
    push @faults, "the manifest lacks $what" unless $manifest =~ $wanted{$what};
  }
}

# ---- imported DLLs --------------------------------------------------------------------------------

my %system = map { $_ => 1 } qw(kernel32.dll user32.dll gdi32.dll comctl32.dll comdlg32.dll
  advapi32.dll shell32.dll ole32.dll msvcrt.dll ntdll.dll bcrypt.dll);
my ($import_rva) = directory(1);
if ($import_rva) {
  for (my $at = file_offset($import_rva);; $at += 20) {
    my $name_rva = u32($at + 12, 'the import table');
    last if $name_rva == 0;
    my $name_at = file_offset($name_rva);
    my $end = index($image, "\0", $name_at);
    die "check_exe: $exe: an imported DLL's name runs off the end\n" if $end < 0;
    my $dll = substr($image, $name_at, $end - $name_at);
    push @faults, "imports from $dll, which is no DLL of the system" unless $system{lc $dll};
  }
}

if (@faults) {
  print "check_exe: $exe: $_\n" for @faults;
  exit 1;
}
print "check_exe: $exe: manifest and imports as they should be\n";
exit 0;
