// The Secret Service backend (the desktop keyring over the session bus), one
// item per secret filed under our schema with the attribute "name".
//
// The sync calls of libsecret run their own private main context, so they are
// safe from worker threads and do not disturb the GTK loop.

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "facilities/secret_store.h"

namespace vm {

namespace {

// Looks only at the environment and the file system and never connects, so true means that a bus
// is configured, not that it answers.
bool session_bus_present() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  // GLib also finds the bus as the socket "bus" in the runtime folder.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat st {};
  // Only a socket counts; an ordinary file or folder named "bus" gives false, as does a failed
  // stat.
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Copies the message before g_clear_error frees it and sets the caller's pointer to null. Trailing
// full stops and spaces are cut because the callers append their own full stop: "Timed out. "
// becomes "Timed out".
std::string take_message(GError*& error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text;
}

// The lookup attributes of one call. The table has no destroy functions and only borrows its
// strings, so name_ has to live as long as the table does. Copying is deleted because two objects
// would release the same table.
struct Attributes {
  explicit Attributes(std::string_view name) : name_(name), table_(g_hash_table_new(g_str_hash, g_str_equal)) {
    // name_ is an own copy because GLib needs a terminating zero, which a string_view does not
    // promise.
    g_hash_table_insert(table_, const_cast<char*>("name"), name_.data());
  }
  ~Attributes() { g_hash_table_unref(table_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  GHashTable* get() const { return table_; }

 private:
  std::string name_;
  GHashTable* table_;
};

// Owns one reference to the service, released in the destructor. The three operations build their
// attributes afresh and share the one schema, so an item saved by set is found again by get and
// remove.
class KeyringSecrets final : public SecretBackend {
 public:
  KeyringSecrets(SecretService* service, std::string schema_name)
      : service_(service), schema_name_(std::move(schema_name)) {
    schema_ = SecretSchema{};
    // Points into the member string, not the constructor's parameter, so it stays valid as long as
    // this object stays in place.
    schema_.name = schema_name_.c_str();
    // With this flag libsecret matches the schema name as well, so items filed under another
    // schema name are not found.
    schema_.flags = SECRET_SCHEMA_NONE;
    schema_.attributes[0] = SecretSchemaAttribute{"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // The entry with a null name ends the attribute list.
    schema_.attributes[1] = SecretSchemaAttribute{nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  }
  ~KeyringSecrets() override { g_object_unref(service_); }

  Result<std::optional<SecretBytes>> get(std::string_view name) override {
    Attributes attrs(name);
    GError* error = nullptr;
    SecretValue* value = secret_service_lookup_sync(service_, &schema_, attrs.get(), nullptr, &error);
    // A null value alone is ambiguous, so the error is tested first: with an error the lookup
    // failed, without one there is no such item.
    if (error != nullptr) return fail("The system keyring could not read the secret: " + take_message(error) + ".");
    if (value == nullptr) return std::optional<SecretBytes>{};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // Copied by length, since a secret may contain zero bytes, and before the unref below, which
    // may free the buffer.
    SecretBytes out(reinterpret_cast<const std::uint8_t*>(bytes),
                    reinterpret_cast<const std::uint8_t*>(bytes) + length);
    secret_value_unref(value);
    return std::optional<SecretBytes>(std::move(out));
  }

  Status set(std::string_view name, std::span<const std::uint8_t> value) override {
    Attributes attrs(name);
    SecretValue* secret = secret_value_new(reinterpret_cast<const gchar*>(value.data()),
                                           static_cast<gssize>(value.size()), "application/octet-stream");
    std::string label = "Vellamont: " + std::string(name);
    GError* error = nullptr;
    // An item with the same attributes is replaced, so saving a name twice keeps only the later
    // value. The label is just what keyring programs display.
    gboolean stored = secret_service_store_sync(service_, &schema_, attrs.get(), SECRET_COLLECTION_DEFAULT,
                                                label.c_str(), secret, nullptr, &error);
    secret_value_unref(secret);
    if (!stored) return fail("The system keyring could not save the secret: " + take_message(error) + ".");
    return ok_status();
  }

  Result<bool> remove(std::string_view name) override {
    Attributes attrs(name);
    GError* error = nullptr;
    gboolean removed = secret_service_clear_sync(service_, &schema_, attrs.get(), nullptr, &error);
    // FALSE is returned both on failure and when nothing matched; only the error tells them apart,
    // and a missing secret gives false rather than a failure.
    if (error != nullptr) return fail("The system keyring could not remove the secret: " + take_message(error) + ".");
    return removed != FALSE;
  }

 private:
  SecretService* service_;
  std::string schema_name_;
  SecretSchema schema_;
};

}  // namespace

// Checks the bus, the service, the default collection and its lock in that order, and releases
// what it holds on each early return. On success the service reference passes to the
// KeyringSecrets object.
Result<std::unique_ptr<SecretBackend>> make_keyring_secrets(std::string schema_name) {
  // Without a bus GLib would try to launch one; there is nothing to find then.
  if (!session_bus_present()) return fail("There is no session bus for the system keyring.");
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) return fail("The system keyring is not reachable: " + take_message(error) + ".");
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, "default", SECRET_COLLECTION_NONE, nullptr, &error);
  // Null without an error means that the alias "default" points to no collection, hence the two
  // messages.
  if (collection == nullptr) {
    g_object_unref(service);
    if (error != nullptr) return fail("The system keyring is not reachable: " + take_message(error) + ".");
    return fail("The system keyring has no default collection.");
  }
  // Read before the unref, after which the collection may no longer exist.
  bool locked = secret_collection_get_locked(collection) != FALSE;
  g_object_unref(collection);
  if (locked) {
    g_object_unref(service);
    return fail("The system keyring is locked.");
  }
  return std::unique_ptr<SecretBackend>(std::make_unique<KeyringSecrets>(service, std::move(schema_name)));
}

}  // namespace vm
