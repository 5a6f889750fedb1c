#pragma once

// The settings sheet's own texts: titles, rows, buttons, log lines and the
// analytics events it records.

#include <QLatin1String>

namespace kavro::SettingsTexts {

// The sheet.
inline constexpr QLatin1String title{"Settings"};
inline constexpr QLatin1String closeButtonName{"Close Settings"};
inline constexpr QLatin1String developerModeButton{"Developer Mode"};
inline constexpr char footerLine1[] = "Made With ❤️ Across Lake Ontario and the World";
inline constexpr char footerLine2[] = "🇺🇸 🇨🇦 🇮🇳";

// Options.
inline constexpr QLatin1String optionsTitle{"Optional Features"};
// Linux desktops have a tray (the status area of the panel), no menu bar item and no dock.
inline constexpr QLatin1String menuBarIconTitle{"Tray Icon"};
inline constexpr QLatin1String menuBarIconDescription{
    "Show Kavro's icon in the system tray, so you can open it after you close its windows."};
inline constexpr QLatin1String automaticRecordingTitle{"Automatically Record Meetings"};
inline constexpr QLatin1String automaticRecordingDescription{
    "Kavro will automatically begin recording your meetings without you needing to approve them."};

// Appearance.
inline constexpr QLatin1String appearanceTitle{"Appearance"};
inline constexpr QLatin1String textSizeTitle{"Text Size"};
inline constexpr QLatin1String textSizeDescription{"Edit your text size"};
inline constexpr QLatin1String previewLabel{"preview"};

// Privacy.
inline constexpr QLatin1String privacyTitle{"App Privacy"};
inline constexpr QLatin1String localCardTitle{"Data stored locally"};
inline constexpr QLatin1String localCardDescription{
    "All content you generate is stored directly on your computer."};
inline constexpr QLatin1String cloudCardTitle{"Data stored in the cloud"};
inline constexpr QLatin1String cloudCardDescription{"We store the bare minimum data in the cloud."};
inline constexpr const char* localCardItems[] = {"Summaries", "Auth Services", "Chats", "Documents",
                                                 "Sensitive Information"};
inline constexpr const char* cloudCardItems[] = {"Authentication", "Waitlists", "Bug Reports"};
// A copy without an account service keeps everything, bug reports too, on this computer.
inline constexpr QLatin1String cloudCardDescriptionWithoutAccount{
    "This copy of Kavro has no account service: nothing is stored in the cloud."};
inline constexpr const char* localCardItemsWithoutAccount[] = {"Summaries", "Chats", "Documents",
                                                               "Bug Reports", "Sensitive Information"};
// The paragraph's start while every request goes to a local model ...
inline constexpr QLatin1String privacyParagraphStart{
    "Your data is processed entirely on your device. We prioritize your privacy by avoiding external data "
    "transfers. For more details, refer to our "};
// ... and otherwise, when pages and questions go to the hosted model service.
inline constexpr QLatin1String privacyParagraphStartHosted{
    "Everything Kavro keeps is stored on your computer. Summaries and chat answers are written by a hosted "
    "model service unless a local model writes them all, so the text of the pages you summarise and your "
    "questions are sent to it. For more details, refer to our "};
inline constexpr QLatin1String privacyPolicyLabel{"Privacy Policy"};
inline constexpr QLatin1String privacyParagraphMiddle{" or contact us at "};
inline constexpr QLatin1String privacyParagraphEnd{"."};

// Developer settings.
inline constexpr QLatin1String loggingTitle{"Logging"};
inline constexpr QLatin1String exportLogs{"Export Logs"};

// Language model: where summaries come from, shown to everyone.
inline constexpr QLatin1String modelSetupTitle{"Language Model"};
inline constexpr QLatin1String modelSetupExplanation{
    "Where your summaries and chats are written: by a hosted service, or by a model on this computer."};
inline constexpr QLatin1String summariesComeFrom{"Summaries come from"};
inline constexpr QLatin1String hostedChoice{"A hosted service"};
inline constexpr QLatin1String localChoice{"This computer"};
// %1: the computer's memory in GB.
inline constexpr QLatin1String tooLittleMemory{
    "This computer has %1 GB of memory; a model of its own needs 10 GB."};
inline constexpr QLatin1String hostedServiceCaption{"Hosted service"};
inline constexpr QLatin1String hostedServiceDescription{
    "Any server that speaks the chat-completion API: the public one, or one of your own (on this "
    "computer too)."};
inline constexpr QLatin1String serviceAddress{"Address"};
inline constexpr QLatin1String serviceKey{"Key"};
// The key field's placeholder: whether a key is kept (never the key itself).
inline constexpr QLatin1String noKeyKept{"No key kept: paste one here"};
// Kept in the keyring, or in the secrets file where no keyring takes it.
inline constexpr QLatin1String keyKept{"A key is kept for this service; paste another to replace it"};
inline constexpr QLatin1String keyFromEnvironment{"The key comes from KAVRO_OPENAI_API_KEY"};
inline constexpr QLatin1String saveService{"Save"};
inline constexpr QLatin1String removeKey{"Remove Key"};
inline constexpr QLatin1String saved{"Saved."};
inline constexpr QLatin1String keyRemoved{"The key was removed."};
inline constexpr QLatin1String badServiceAddress{
    "Not saved: the address must begin with http:// or https:// and name a host."};
// Level 1, + the error.
inline constexpr QLatin1String failedToSaveKey{"Failed to keep the hosted service's key"};
inline constexpr QLatin1String thisComputerCaption{"This computer"};
// The local server's state. %1: a model's name; %2: a percentage.
inline constexpr QLatin1String localDownloading{"Downloading %1 (%2 %); it runs here once it is done."};
inline constexpr QLatin1String localNoModel{
    "No local model is on this computer yet; Kavro downloads one while a local model server is installed."};
inline constexpr QLatin1String localReady{"The local model server is running %1."};
inline constexpr QLatin1String localStarting{"The local model server is starting %1..."};
inline constexpr QLatin1String localOffForHosted{
    "The local model server is off: summaries come from the hosted service."};
inline constexpr QLatin1String localStopped{
    "The local model server is not running. Choose \"This computer\" again, or restart Kavro, to start it."};

// Meeting transcription, shown to everyone. %1: the model's name ("ggml-base.en").
inline constexpr QLatin1String transcriptionTitle{"Meeting Transcription"};
inline constexpr QLatin1String transcribedByWhisper{
    "Meetings are transcribed on this computer by whisper.cpp with its %1 model."};
// %2: the share downloaded, in percent.
inline constexpr QLatin1String transcriptionModelDownloading{
    "Downloading %1 (%2 %). Until it is here PocketSphinx transcribes meetings; the next meeting after it "
    "arrives is transcribed by whisper.cpp, which hears real voices far better."};
// %2: the model's size (" (148 MB)"), or nothing.
inline constexpr QLatin1String pocketSphinxUntilModel{
    "Meetings are transcribed by PocketSphinx, which gets many words of real voices wrong. Download %1%2 "
    "and the next meeting is transcribed on this computer by whisper.cpp, which hears them far better."};
inline constexpr QLatin1String nothingUntilModel{
    "Meetings cannot be transcribed yet: no speech recogniser is ready. Download %1%2 and the next meeting "
    "is transcribed on this computer by whisper.cpp."};
// After a failed download, what happened (%1, a sentence), then what Download does.
inline constexpr QLatin1String unaskedDownloadFailed{"Kavro tried to download it by itself and failed: %1"};
inline constexpr QLatin1String askedDownloadFailed{"The last download failed: %1"};
inline constexpr QLatin1String downloadContinues{"Download continues it where it stopped."};
inline constexpr QLatin1String downloadStartsAnew{"Download starts it anew."};
// %1: why whisper.cpp cannot run here.
inline constexpr QLatin1String pocketSphinxOnly{"Meetings are transcribed by PocketSphinx: %1."};
inline constexpr QLatin1String noRecognizer{
    "Meetings cannot be transcribed: whisper.cpp cannot run here and PocketSphinx's English model "
    "(pocketsphinx-en-us) is not installed."};

// Models.
inline constexpr QLatin1String modelsTitle{"On-Device LLM"};
inline constexpr QLatin1String modelsExplanation{
    "Changing your model may improve your experience with summarization and chats."};
// Under the explanation when no local model server is installed.
inline constexpr QLatin1String noLocalServer{
    "No local model server found, so local models cannot run. Build llama-server from llama.cpp's "
    "public sources, put it on your PATH (or beside kavro as llama-runner) and restart Kavro; "
    "\"man kavro\" says how."};
inline constexpr QLatin1String openAIOnlyMode{"Enable OpenAI Only Mode"};
inline constexpr QLatin1String onDeviceOnlyMode{"Enable On Device Only Mode"};
inline constexpr QLatin1String selectModel{"Select Model"};
inline constexpr QLatin1String deleteModel{"Delete Model"};
inline constexpr QLatin1String download{"Download"};
inline constexpr QLatin1String cancelDownloadName{"Cancel Download"};
inline constexpr QLatin1String megabytesPerSecond{" mb/s"};
// Level 1, with the error as a second item.
inline constexpr char failedToSelectModel[] = "Failed to select model";
inline constexpr char failedToDeleteModel[] = "Failed to delete model";
inline constexpr char failedToApplyProcessingMode[] = "Failed to apply the processing mode";

// Permissions.
inline constexpr QLatin1String permissionsTitle{"Permissions"};
inline constexpr QLatin1String accessibilityTitle{"accessibility"};
inline constexpr QLatin1String accessibilityExplanation{
    "Allow Kavro access to Accessibility APIs to retrieve screen content securely."};
// On Linux this permission is the recording of the sound the computer plays (the sound server's output).
inline constexpr QLatin1String screenTitle{"system audio"};
inline constexpr QLatin1String screenExplanation{
    "Allow Kavro to record the sound your computer plays, so a meeting is recorded with every voice in it."};
inline constexpr QLatin1String grantAccess{"Grant Access"};
// The note under a row whose "Grant Access" could not give the permission.
inline constexpr QLatin1String noSoundServerNote{
    "No sound server (PulseAudio or PipeWire) is running, so there is nothing to record yet. Start one, "
    "then press Grant Access again."};
inline constexpr QLatin1String noMicrophoneNote{"No microphone is connected. Connect one, then press Grant "
                                                "Access again."};
inline constexpr QLatin1String accessibilityRefusedNote{
    "The desktop's accessibility support could not be switched on. Press Grant Access again to open its "
    "settings."};
inline constexpr QLatin1String screenRefusedNote{
    "The sound server has no output device to record from. Press Grant Access again to open the sound "
    "settings."};
inline constexpr QLatin1String noAccessibilitySettingsNote{
    "No settings app was found to open (GNOME Settings or KDE System Settings). Turn on your desktop's "
    "accessibility support in its own settings; Kavro sees it within 5 seconds."};
inline constexpr QLatin1String noSoundSettingsNote{
    "No settings app was found to open (GNOME Settings or KDE System Settings). Choose an output device in "
    "your sound settings (pavucontrol, for example); Kavro sees it within 5 seconds."};
// Level 2, + the permission's raw value and the note.
inline constexpr char grantAccessCannotAct[] = "Permissions: Grant Access could not give permission";

// Danger zone.
inline constexpr QLatin1String dangerTitle{"Danger Zone"};
inline constexpr QLatin1String signOut{"Sign Out"};
inline constexpr QLatin1String accountDeletionCaption{"account deletion"};
inline constexpr QLatin1String accountDeletionText{
    "Deleting your account will permanently delete all your summaries. This action cannot be undone."};
inline constexpr QLatin1String deleteAccount{"Delete Account"};
// In place of the two account rows, in a copy without an account service.
inline constexpr QLatin1String noAccountCaption{"No account"};
inline constexpr QLatin1String noAccountText{
    "This copy of Kavro has no account service set up, so there is no account to sign out of or delete. "
    "Your data stays on this computer."};
inline constexpr QLatin1String realDangerTitle{"Real Danger Zone"};
// Shown with "severely" in bold.
inline constexpr QLatin1String realDangerWarningBefore{"Deleting this data can "};
inline constexpr QLatin1String realDangerWarningBold{"severely"};
inline constexpr QLatin1String realDangerWarningAfter{
    " mess up your Kavro installation. Please only use these settings if instructed too by a developer"};
inline constexpr QLatin1String deleteEmbeddings{"Delete Embeddings"};
inline constexpr QLatin1String deleteSummaries{"Delete Summaries"};
inline constexpr QLatin1String deleteAllChats{"Delete All Chats"};
inline constexpr QLatin1String deleteAllModels{"Delete All Models"};
inline constexpr QLatin1String deleteTmpDirectory{"Delete Tmp Directory"};
inline constexpr QLatin1String resetAllDefaults{"Reset All Defaults"};
inline constexpr QLatin1String deleteButton{"Delete"};
inline constexpr QLatin1String resetButton{"Reset"};
// The error pill of a failed account deletion, and its retry.
inline constexpr QLatin1String accountDeletionFailed{
    "Your account could not be deleted. Click to try again."};
inline constexpr double accountDeletionPillLifetime = 10.0;
// Level 1, with the error as a second item.
inline constexpr char failedToSignOut[] = "Failed to sign out user.";
inline constexpr char failedToDeleteUser[] = "Failed to delete out user.";
inline constexpr char failedToDeleteEmbeddings[] = "Failed to delete embeddings.";
inline constexpr char failedToDeleteSummaries[] = "Failed to delete summaries.";
inline constexpr char failedToDeleteChats[] = "Failed to delete chats.";
inline constexpr char failedToDeleteModels[] = "Failed to delete models.";
inline constexpr char failedToDeleteTmp[] = "Failed to delete tmp.";

// Analytics events.
inline constexpr QLatin1String signOutEvent{"signOut"};
inline constexpr QLatin1String deleteAccountEvent{"deleteAccount"};

} // namespace kavro::SettingsTexts
