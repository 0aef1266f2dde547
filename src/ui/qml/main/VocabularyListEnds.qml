import QtQuick
import Murmurscribe.ViewModels

// The header and footer of the vocabulary page's list. Qt 6.4's ListView
// makes its header and footer in a context of its own, which a component of
// a file with bound component behaviour refuses ("Cannot instantiate bound
// component outside its creation context"), so these two components live in
// a file without it. Remove once the list makes them in their creation
// context (it does for delegates already). Without bound behaviour the
// components reach this object by its id, which the linter cannot follow.
// qmllint disable unqualified
QtObject {
    id: ends
    required property VocabularyPageViewModel viewModel
    required property ListView list
    required property real sideInset

    readonly property Component head: Component {
        VocabularyPageHead {
            width: ends.list.width
            sideInset: ends.sideInset
            viewModel: ends.viewModel
        }
    }
    readonly property Component foot: Component {
        VocabularyPageFoot {
            width: ends.list.width
            sideInset: ends.sideInset
            viewModel: ends.viewModel
        }
    }
}
