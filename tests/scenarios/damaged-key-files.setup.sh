# alice, made by a run of the applet itself, and two key files that do not
# load: zoe's, cut to 303 bytes, and stub's of 100 bytes.
cat >make-users.scenario <<'END'
dblclk
tab 1
click 1020
type 1036 "alice"
type 1037 "Alpha"
type 1038 "alice-pw123"
type 1039 "alice-pw123"
click 1
box ok
sheet ok
END
"$(dirname "$KESKADE_REG")/keskade-control" --script make-users.scenario >/dev/null
rm make-users.scenario
head -c 303 "$KEYDIR/alice.key" >"$KEYDIR/zoe.key"
head -c 100 /dev/zero >"$KEYDIR/stub.key"
