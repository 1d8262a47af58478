# The key files of user-list, with a DefaultUser that begins none of them.
. "$SCENARIO_DIR/user-list.setup.sh"
"$KESKADE_REG" add "$PRODUCT_KEY" /v DefaultUser /d zed /f >/dev/null
