# The installer's owner and company, which the first new user is offered.
"$KESKADE_REG" add "$PRODUCT_KEY" /v Name /d 'Alice Smith' >/dev/null
"$KESKADE_REG" add "$PRODUCT_KEY" /v Company /d 'Tessorin Ltd' >/dev/null
