# A backup of bob, made by a run of the applet itself while KeyDir names the
# key folder plainly; bob's key file then goes. KeyDir becomes a relative
# path of 260 bytes ("./" 128 times, then "keys"; the scenario runs in the
# folder above) naming the same folder, which still holds a key file.
sh "$SCENARIO_DIR/make-users.sh" bob Beta bob-secret
sh "$SCENARIO_DIR/make-backup.sh" bob bob-secret backup-secret "$WORKDIR/bob.kkb"
rm "$KEYDIR/bob.key"
head -c 304 /dev/zero >"$KEYDIR/carol.key"
long_keydir=$(printf './%.0s' $(seq 128))keys
"$KESKADE_REG" add "$PRODUCT_KEY" /v KeyDir /d "$long_keydir" /f >/dev/null
