# The installer's owner and company, offered to the first user only.
"$KESKADE_REG" add "$PRODUCT_KEY" /v Name /d Owner >/dev/null
"$KESKADE_REG" add "$PRODUCT_KEY" /v Company /d 'Owner Company' >/dev/null
