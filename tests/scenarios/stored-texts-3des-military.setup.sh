# A cipher by its short name and a purge style in other letter case.
"$KESKADE_REG" add "$PRODUCT_KEY" /v PurgeStyle /d military >/dev/null
"$KESKADE_REG" add "$PRODUCT_KEY" /v DefaultAlgorithm /d 3DES >/dev/null
