#!/usr/bin/perl
# g++ 12 miscompiles a co_await written inside the condition of if, while, for or
# switch. This fails when any C++ source under the given paths has that form, so the
# awaited value is always bound to a local first.
use strict;
use warnings;
use File::Find;

my @roots = @ARGV ? @ARGV : ('.');
my @files;
for my $root (@roots) {
    if (-f $root) { push @files, $root; next; }
    find(sub { push @files, $File::Find::name if /\.(?:h|hpp|cpp|cc|cxx|in)$/ && -f $_ }, $root);
}

my $bad = 0;
for my $file (sort @files) {
    open(my $fh, '<', $file) or die "cannot read $file: $!\n";
    local $/;
    my $src = <$fh>;
    close $fh;
    # Blank out comments and literals but keep newlines so line numbers stay right.
    my $blank = sub { my $s = shift; $s =~ s/[^\n]/ /g; $s };
    $src =~ s{(//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')}{$blank->($1)}gse;
    while ($src =~ /\b(if|while|for|switch)\s*(?:constexpr\s*)?\(/g) {
        my $kw = $1;
        my $start = pos($src) - 1;
        my $depth = 0;
        my $i = $start;
        for (; $i < length $src; $i++) {
            my $c = substr($src, $i, 1);
            $depth++ if $c eq '(';
            if ($c eq ')') { $depth--; last if $depth == 0; }
        }
        my $cond = substr($src, $start, $i - $start + 1);
        if ($cond =~ /\bco_await\b/) {
            my $line = 1 + (substr($src, 0, $start) =~ tr/\n//);
            print "$file:$line: co_await inside a '$kw' condition; bind the awaited result to a local first\n";
            $bad = 1;
        }
        pos($src) = $start + 1;
    }
}
exit $bad;
