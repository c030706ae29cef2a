#pragma once
// How the journal's data modules store an edit: an edit that cannot be stored is cancelled, never
// left pending.

namespace engine {
class TStrataTable;
}

namespace journal {

// Posts table's edit. When the post fails the edit is cancelled and the failure raised again.
void PostOrCancel(engine::TStrataTable& table);

}  // namespace journal
