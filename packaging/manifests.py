"""The package managers' view of a release: the address at which each of its files is
published, as packaging/release.json states it.
"""


def published(data, version, file):
    """The address at which the release data says that `file` of `version` is published."""
    return data["published"].format(home=data["home"], version=version, file=file)
