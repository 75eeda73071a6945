/*
 * Supplies the tests' message catalog and variants of it. full_catalog lists the records in kind
 * order, catalog_bytes encodes each one into a fixed-size record placed one after another, and
 * without and with return changed copies. with uses kind_rank so that an added record lands after
 * the others of its kind, keeping the order full_catalog starts with.
 */
#include "test_catalog.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "formats/message_record.h"

namespace mk::test {

namespace {

// A kind's rank is its position here; any other kind ranks 7, after every listed kind.
constexpr std::string_view kind_order = "EFHIKTU";

std::size_t kind_rank(char kind) {
  const std::size_t at = kind_order.find(kind);
  return at == std::string_view::npos ? kind_order.size() : at;
}

}  // namespace

// Hex escapes are split from the next literal where a hex digit follows, as in "\xFC"
// "cksicherung", since otherwise the escape would swallow the 'c'.
Catalog full_catalog() {
  return {
      {'E', 9403, "Nicht genug Platz"},
      {'E', 9404, "Datei $$$ fehlt"},
      {'E', 9406, "Ung\xFCltiges Laufwerk"},
      {'E', 9602, "Interner Programmfehler"},
      {'E', 9603, "Fehler beim Dateizugriff"},
      {'F', 9910, "Sollen die Daten gesichert werden"},
      {'H', 9420, "Die R\xFC" "cksicherung konnte nicht vollst\xE4ndig ausgef\xFChrt werden."},
      {'H', 9421, "M\xF6gliche Ursachen:"},
      {'H', 9422, "  - Die Sicherungsdateien (.W01 und .001) sind besch\xE4" "digt."},
      {'H', 9423, "  - Auf dem Installationslaufwerk ist kein Platz mehr frei."},
      {'H', 9424, "  - Eine Datendatei ist schreibgesch\xFCtzt oder in Benutzung."},
      {'H', 9425, "Die Stammdatei STAMM.DAT wurde gel\xF6scht, damit MERAKON nicht"},
      {'H', 9426, "mit unvollst\xE4ndigen Daten arbeitet."},
      {'H', 9427, "Bitte beheben Sie die Ursache und wiederholen Sie die"},
      {'H', 9428, "R\xFC" "cksicherung, oder wenden Sie sich an TELUMA-Software."},
      {'H', 9429, ""},
      {'H', 9650, "Allgemeine Hilfe"},
      {'I', 32, "Die Installation ist beendet."},
      {'I', 9403, "Laufwerk $$$ ist nicht bereit"},
      {'I', 9404, "Der Datentr\xE4ger ist schreibgesch\xFCtzt"},
      {'I', 9405, "Datentr\xE4gerfehler"},
      {'I', 9406, "Sicherung fehlgeschlagen, letzte: $$$"},
      {'I', 9407, "Z\xE4hlerdatei fehlt, Laufwerk $$$"},
      {'I', 9408, "Einlesen abgebrochen"},
      {'I', 9409, "Die R\xFC" "cksicherung ist misslungen."},
      {'I', 9410, "Gesichert: $$$"},
      {'I', 9414, "Zu wenig Platz auf Laufwerk $$$"},
      {'I', 9415, "Eingelesen: $$$"},
      {'I', 9601, "Auf dem Laufwerk werden $$$ MB freier Speicher ben\xF6tigt."},
      {'I', 9910, "Keine Sicherung auf Laufwerk $$$"},
      {'K', 1, "Konto"},
      {'T', 9510, "Drucken"},
      {'T', 9601, "Fortschritt"},
      {'T', 9602, "Fehler"},
      {'T', 9603, "Abbrechen"},
      {'T', 9604, "Schlie\xDF" "en"},
      {'T', 9605, "Frage"},
      {'T', 9606, "Ja"},
      {'T', 9607, "Nein"},
      {'T', 9608, "Hilfe"},
      {'T', 9609, "Meldung"},
      {'T', 9610, "Vielen Dank f\xFCr Ihr Vertrauen"},
      {'T', 9802, "Datum"},
      {'T', 9901, "Achtung: "},
      {'T', 9904, "Sicherung auf das Programmlaufwerk"},
      {'T', 9907, "Laufwerk:"},
      {'T', 9929, "Dateifehler"},
      {'U', 2300, "Datenr\xFC" "cksicherung"},
      {'U', 2301, "Datensicherung"},
  };
}

std::vector<std::uint8_t> catalog_bytes(const Catalog& entries) {
  // One record slot per entry, so an empty catalog yields an empty file.
  std::vector<std::uint8_t> bytes(entries.size() * message_record_size);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const MessageRecord record{entries[i].kind, entries[i].number,
                               ShortString<message_text_capacity>(entries[i].text)};
    // Entry i is written at byte i * message_record_size, so the file's order is the vector's
    // order.
    encode_message_record(
        record, std::span<std::uint8_t, message_record_size>(&bytes[i * message_record_size],
                                                            message_record_size));
  }
  return bytes;
}

Catalog without(Catalog catalog, char kind, std::uint16_t number) {
  // Removes every matching record, duplicates included; a missing record leaves the catalog
  // unchanged.
  std::erase_if(catalog, [&](const CatalogEntry& e) { return e.kind == kind && e.number == number; });
  return catalog;
}

Catalog without(Catalog catalog, char kind) {
  std::erase_if(catalog, [&](const CatalogEntry& e) { return e.kind == kind; });
  return catalog;
}

Catalog with(Catalog catalog, CatalogEntry entry) {
  const auto same = std::find_if(catalog.begin(), catalog.end(), [&](const CatalogEntry& e) {
    return e.kind == entry.kind && e.number == entry.number;
  });
  // Only the first record with that kind and number gets the new text, and its place does not
  // change.
  if (same != catalog.end()) {
    same->text = std::move(entry.text);
    return catalog;
  }
  // The entry goes before the first record of a later rank. Adding {'I', 9999} to full_catalog
  // lands it before {'K', 1}; an 'E' entry in a catalog with no E records goes to the front; a
  // kind ranked 7 has nothing ranked above it and is appended.
  const auto after = std::find_if(catalog.begin(), catalog.end(), [&](const CatalogEntry& e) {
    return kind_rank(e.kind) > kind_rank(entry.kind);
  });
  catalog.insert(after, std::move(entry));
  return catalog;
}

}  // namespace mk::test
