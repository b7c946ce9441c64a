import { useCallback, useEffect, useRef, useState } from 'react'
import { useSettingsStore } from '../../stores'
import { formFromSettings, type SettingsForm } from './settingsForm'

export const SUCCESS_VISIBLE_MS = 3000

// The form is a local copy of the store's record. It is filled again each
// time a fetch or a save replaces that record (the header's theme toggle
// included), which drops unsaved edits; a folder pick changes only the
// folder and keeps the other edits.
export function useSettingsForm() {
  const [form, setForm] = useState<SettingsForm>(() => formFromSettings(useSettingsStore.getState().settings))
  const pickingFolder = useRef(false)

  useEffect(
    () =>
      // A store listener runs inside the store's update, so it still sees
      // the pick flag that the folder dialog raised. The first record to
      // arrive fills the form even during a pick: the pick only copies a
      // record already held.
      useSettingsStore.subscribe((state, previous) => {
        if (state.settings === previous.settings || state.settings === null) return
        if (pickingFolder.current && previous.settings !== null) return
        setForm(formFromSettings(state.settings))
      }),
    [],
  )

  const update = useCallback((fields: Partial<SettingsForm>) => setForm((f) => ({ ...f, ...fields })), [])

  // A cancelled or failed dialog leaves the store's record as it was, and
  // the form with it.
  const chooseFolder = useCallback(async () => {
    const before = useSettingsStore.getState().settings
    pickingFolder.current = true
    try {
      await useSettingsStore.getState().selectDirectory()
    } finally {
      pickingFolder.current = false
    }
    const settings = useSettingsStore.getState().settings
    if (settings !== null && settings !== before) setForm((f) => ({ ...f, download_folder: settings.download_folder }))
  }, [])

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
