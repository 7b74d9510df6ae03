# seeded_bytes FILE COUNT (sourced): COUNT bytes of a fixed pseudo-random
# sequence (the same for the same COUNT), the first pair a black one, as
# .422 files for the viewers' tests. gdk_pixbuf_new_from_file sniffs a
# file's first bytes before its name and trusts any other type they match
# (a .422 that begins "MZ" is taken for a DOS program), which random first
# bytes would now and then do.
seeded_bytes() {
  python3 -c 'import random, sys
data = bytearray(random.Random(int(sys.argv[2])).randbytes(int(sys.argv[2])))
data[0:4] = b"\x80\x10\x80\x10"
open(sys.argv[1], "wb").write(data)' "$1" "$2"
}
