# A backup of dave, made by a run of the applet itself; then dave's key file
# and the default user it left behind go, so the key folder starts empty.
# The installer's owner and company are there to be offered to a first user.
sh "$SCENARIO_DIR/make-users.sh" dave Delta dave-pw123
sh "$SCENARIO_DIR/make-backup.sh" dave dave-pw123 dave-backup1 "$WORKDIR/dave.kkb"
rm "$KEYDIR/dave.key"
"$KESKADE_REG" delete "$PRODUCT_KEY" /v DefaultUser /f >/dev/null
"$KESKADE_REG" add "$PRODUCT_KEY" /v Name /d Owner >/dev/null
"$KESKADE_REG" add "$PRODUCT_KEY" /v Company /d 'Owner Company' >/dev/null
