# A backup of dave, made by a run of the applet itself; then dave's key file
# and the default user it left behind go, so the key folder starts empty.
# The installer's owner and company are there to be offered to a first user.
cat >make-backup.scenario <<'END'
dblclk
tab 1
click 1020
type 1036 "dave"
type 1037 "Delta"
type 1038 "dave-pw123"
type 1039 "dave-pw123"
click 1
box ok
tab 0
click 1029
type 1031 "dave-pw123"
type 1032 "dave-backup1"
type 1033 "dave-backup1"
click 1
file "${WORKDIR}/dave.kkb"
box ok
sheet cancel
END
"$(dirname "$KESKADE_REG")/keskade-control" --script make-backup.scenario >/dev/null
rm make-backup.scenario "$KEYDIR/dave.key"
"$KESKADE_REG" delete "$PRODUCT_KEY" /v DefaultUser /f >/dev/null
"$KESKADE_REG" add "$PRODUCT_KEY" /v Name /d Owner >/dev/null
"$KESKADE_REG" add "$PRODUCT_KEY" /v Company /d 'Owner Company' >/dev/null
