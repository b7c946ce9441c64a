import { useCallback, useEffect, useRef, useState } from 'react'
import { isFolderPickUpdate, useSettingsStore } from '../../stores'
import { formFromSettings, type SettingsForm } from './settingsForm'

export const SUCCESS_VISIBLE_MS = 3000

// The form is a local copy of the store's record. It is filled again each
// time a fetch or a save replaces that record (the header's theme toggle
// included), which drops unsaved edits. A folder pick's answer changes only
// the form's folder, to the pick that answered last, and keeps every other
// edit, whatever else is outstanding.
export function useSettingsForm() {
  const [form, setForm] = useState<SettingsForm>(() => formFromSettings(useSettingsStore.getState().settings))

  useEffect(
    () =>
      useSettingsStore.subscribe((state, previous) => {
        if (state.settings === previous.settings || state.settings === null) return
        const settings = state.settings
        if (isFolderPickUpdate()) setForm((f) => ({ ...f, download_folder: settings.download_folder }))
        else setForm(formFromSettings(settings))
      }),
    [],
  )

  const update = useCallback((fields: Partial<SettingsForm>) => setForm((f) => ({ ...f, ...fields })), [])

  // A cancelled or failed dialog leaves the store's record as it was, and
  // the form with it.
  const chooseFolder = useCallback(() => useSettingsStore.getState().selectDirectory(), [])

  return { form, update, chooseFolder }
}

// Every successful save starts its own timer, and the first to end hides the
// text.
export function useSuccessFlag() {
  const [shown, setShown] = useState(false)
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>())

  useEffect(() => {
    const pending = timers.current
    return () => {
      for (const t of pending) clearTimeout(t)
    }
  }, [])

  const show = useCallback(() => {
    setShown(true)
    const timer = setTimeout(() => {
      timers.current.delete(timer)
      setShown(false)
    }, SUCCESS_VISIBLE_MS)
    timers.current.add(timer)
  }, [])

  return { shown, show }
}
