#!/usr/bin/env bash
# Starts the real services the tests print to: a CUPS daemon with a PDF queue.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# Each command whose answer is read below is asked in the C locale: on a shop's machine (LANG=pt_BR.UTF-8) lpstat
# answers "Agendador está em execução", and a running scheduler taken for a stopped one meant a second cupsd. The
# scheduler itself is started in the caller's own locale, as before.

# The users' Brazilian locale (the plain test run uses it) and an English one (commands must read the same there).
for loc in pt_BR en_US; do
  if ! LC_ALL=C locale -a 2>/dev/null | grep -qi "^${loc}.utf8$"; then
    $SUDO sed -i "s/^# *${loc}.UTF-8 UTF-8/${loc}.UTF-8 UTF-8/" /etc/locale.gen
    $SUDO locale-gen >/dev/null
  fi
done

if ! LC_ALL=C lpstat -r 2>/dev/null | grep -q "is running"; then
  $SUDO mkdir -p /run/cups
  ($SUDO cupsd -f >/dev/null 2>&1 &)
  for _ in $(seq 1 50); do LC_ALL=C lpstat -r 2>/dev/null | grep -q "is running" && break; sleep 0.2; done
fi
lpstat -r

# A PDF queue whose files land in a known folder; text stays extractable with the cairo renderer.
PDF_OUT=/var/spool/cups-pdf/VELNORI
if ! lpstat -p VelnoriPDF >/dev/null 2>&1; then
  $SUDO mkdir -p "$PDF_OUT"
  $SUDO chmod 1777 "$PDF_OUT"
  echo "Out $PDF_OUT" | $SUDO tee /etc/cups/cups-pdf-VelnoriPDF.conf >/dev/null
  $SUDO lpadmin -p VelnoriPDF -E -v cups-pdf:/VelnoriPDF -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd \
    -o pdftops-renderer-default=pdftocairo 2>/dev/null \
  || $SUDO lpadmin -p VelnoriPDF -E -v cups-pdf:/VelnoriPDF -m everywhere 2>/dev/null \
  || $SUDO lpadmin -p VelnoriPDF -E -v cups-pdf:/VelnoriPDF
fi

# A second queue, raw, for the printer chooser of the settings tab (nothing is printed to it).
if ! lpstat -p VelnoriQzRaw >/dev/null 2>&1; then
  $SUDO lpadmin -p VelnoriQzRaw -E -v socket://127.0.0.1:9 2>/dev/null
fi
