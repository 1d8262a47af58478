# The key files of user-list, without a DefaultUser.
. "$SCENARIO_DIR/user-list.setup.sh"
"$KESKADE_REG" delete "$PRODUCT_KEY" /v DefaultUser /f >/dev/null
