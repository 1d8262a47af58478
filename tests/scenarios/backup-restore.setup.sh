# A file too short to be a key backup.
head -c 100 /dev/zero >short.kkb
