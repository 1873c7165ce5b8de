#pragma once

class SettingsStore;

// Earlier builds of the application ran in a sandbox container and kept their
// settings and files there. No such container exists on this platform, so both
// one-time moves only record that they have run.

// Copies settings left by an earlier sandboxed installation (guarded by
// "didMigrateFromSandboxDefaults"). Never fails.
struct UserDefaultsMigrator {
    static void migrateIfNeeded(SettingsStore& defaults);
};

// Moves the application folder an earlier sandboxed installation left in its
// container (guarded by "didMigrateFromSandbox"). Never fails.
struct StoragePathMigrator {
    static void migrateIfNeeded(SettingsStore& defaults);
};
