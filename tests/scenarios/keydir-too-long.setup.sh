# A backup of bob, made by a run of the applet itself while KeyDir names the
# key folder plainly; bob's key file then goes. KeyDir becomes a relative
# path of 260 bytes ("./" 128 times, then "keys"; the scenario runs in the
# folder above) naming the same folder, which still holds a key file.
cat >make-backup.scenario <<'END'
dblclk
tab 1
click 1020
type 1036 "bob"
type 1037 "Beta"
type 1038 "bob-secret"
type 1039 "bob-secret"
click 1
box ok
tab 0
click 1029
type 1031 "bob-secret"
type 1032 "backup-secret"
type 1033 "backup-secret"
click 1
file "${WORKDIR}/bob.kkb"
box ok
sheet cancel
END
"$(dirname "$KESKADE_REG")/keskade-control" --script make-backup.scenario >/dev/null
rm make-backup.scenario "$KEYDIR/bob.key"
head -c 304 /dev/zero >"$KEYDIR/carol.key"
long_keydir=$(printf './%.0s' $(seq 128))keys
"$KESKADE_REG" add "$PRODUCT_KEY" /v KeyDir /d "$long_keydir" /f >/dev/null
